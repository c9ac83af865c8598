// SPDX-License-Identifier: GPL-3.0-or-later
// The piece-by-piece forms of the armor and the container against their whole-buffer forms:
// whatever the sizes of the pieces, the bytes, records and results must be the same.
#include "crypto/armor.h"
#include "crypto/armor_kernels.h"
#include "crypto/armor_stream.h"
#include "crypto/container.h"
#include "PackContainer.h"
#include "crypto/container_stream.h"
#include "reference.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace zelmarin;
using namespace zelmarin::test;

namespace {

// Cut points for a text of n characters: every piece of one size, or random sizes.
std::vector<std::size_t> PieceSizes(std::size_t n, int pattern, std::mt19937& g)
{
    // Patterns 0 to 10 each use one size from this list, with 7, 8 and 9 around eight, the length
    // of a banner run. 4096 is larger than most texts here, so those arrive in one piece.
    static const std::size_t fixed[] = {1, 2, 3, 7, 8, 9, 13, 43, 44, 64, 4096};
    std::vector<std::size_t> sizes;
    // Each size is trimmed to what remains, so the sizes add up to exactly n, and an n of zero
    // gives an empty list.
    for (std::size_t done = 0; done < n;) {
        // Pattern 11 draws every size from 1 to 200 out of g, so its cuts depend on all the draws
        // made before it.
        const std::size_t size = pattern < 11 ? fixed[pattern] : 1 + g() % 200;
        sizes.push_back(std::min(size, n - done));
        done += sizes.back();
    }
    return sizes;
}

} // namespace

// For every armor loop this processor has, the piece-by-piece decoder must give the bytes of the
// whole Decode under twelve ways of cutting each text. The texts cover empty and very short input,
// runs of seven, eight and more banner characters, and a NUL inside the text. They also cover two
// armors one after another and three hundred encodings passed through Damage, some after a line of
// leading text.
TEST(ArmorStream, SameBytesAsDecodeOverAwkwardPieces)
{
    // A fixed seed: the damaged texts and the random cuts are the same on every run, so a failure
    // repeats.
    std::mt19937 g(2026);
    std::vector<std::string> texts = {
        "", "A", "AB", "ABC", ">>>>>>>>", ">>>>>>>>>AB", std::string(16, '>') + "ABCD" + std::string(8, '<') + "EF",
        "12<<<<<<<<>>>>>>>>34", "AB>>>>>>>>CD>>>>>>>>EF01<<<<<<<<99", "AB>>>>>>>CD<<<<<<<EF",
        "AB" + std::string(15, '>') + "CD" + std::string(12, '<'), std::string("AB\0CD", 5),
        TArmorBuffer::Encode(B("abc")), TArmorBuffer::Encode({}), TArmorBuffer::Encode(RandomBytes(1000, 1)),
        TArmorBuffer::Encode(RandomBytes(5000, 2)) + "\r\n" + TArmorBuffer::Encode(RandomBytes(50, 3))};
    for (int i = 0; i < 300; ++i)
        texts.push_back(Damage(std::string(g() % 3 ? "" : "Date 2026 AB\r\n") +
                                    TArmorBuffer::Encode(RandomBytes(g() % 400, g())),
                                g));
    // ForcedPath returns the kernel to automatic choice when it leaves scope, also when an ASSERT
    // below ends the test early.
    for (auto path : reference::ArmorPaths()) {
        reference::ForcedPath forced(detail::Kernel::Armor, path);
        for (const std::string& text : texts) {
            TArmorBuffer armor;
            const auto whole = armor.Decode(text);
            // Copied into Bytes to compare with StreamDecode. StreamDecode gives nullopt when a
            // step leaves more than seven characters over, or any at the end, so such a step fails
            // the comparison.
            const Bytes want(whole.begin(), whole.end());
            for (int pattern = 0; pattern < 12; ++pattern) {
                const auto sizes = PieceSizes(text.size(), pattern, g);
                // The lambda is called only while text remains, and the sizes cover the text
                // exactly, so sizes[k] stays in range; for the empty text it is never called.
                ASSERT_EQ(reference::StreamDecode(text, [&](std::size_t k) { return sizes[k]; }), want)
                    << detail::CodePathName(path) << " pattern " << pattern << " text " << text;
            }
        }
    }
}

// Encoding piece by piece with EncodeLines between header and footer must give exactly what Encode
// gives for the whole data. Pieces are multiples of 21, and data lengths sit on and next to 21, 42
// and 168.
TEST(ArmorStream, LinesOfPiecesMakeTheWholeText)
{
    for (std::size_t n : {0u, 1u, 7u, 8u, 20u, 21u, 22u, 42u, 43u, 167u, 168u, 169u, 5000u}) {
        const Bytes data = RandomBytes(n, std::uint32_t(n));
        for (std::size_t piece : {21u, 168u, 21u * 100}) {
            std::string text(TArmorBuffer::kHeader);
            // The condition lets an n of zero run once, so an empty input still makes the final
            // call with last set.
            for (std::size_t at = 0; at < n || (n == 0 && at == 0); at += piece) {
                const std::size_t size = std::min(piece, n - at);
                // Only the final piece is marked last, and LinesLength depends on that flag as
                // well as on the size.
                const bool last = at + size >= n;
                // Sixty-four guard characters past the predicted length: any write beyond
                // LinesLength changes them and fails the check below.
                std::string lines(TArmorBuffer::LinesLength(size, last) + 64, '#');
                const std::size_t written = TArmorBuffer::EncodeLines(std::span(data).subspan(at, size), last, lines.data());
                ASSERT_EQ(written, TArmorBuffer::LinesLength(size, last));
                ASSERT_EQ(lines.substr(written), std::string(64, '#'));
                text += lines.substr(0, written);
                if (n == 0)
                    break;
            }
            text += TArmorBuffer::kFooter;
            EXPECT_EQ(text, TArmorBuffer::Encode(data)) << n << " in pieces of " << piece;
        }
    }
}

// Pieces of 1, 2, 3 or 7 bytes cut the 32-bit words across Update calls, and lengths such as 5 or
// 100003 end in a part word. Either way, the streamed sum must equal ContainerChecksum over the
// whole buffer.
TEST(ChecksumStream, SameAsTheWholeChecksum)
{
    std::mt19937 g(7);
    for (std::size_t n : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 63u, 64u, 65u, 1000u, 100003u}) {
        const Bytes data = RandomBytes(n, std::uint32_t(n));
        for (int pattern = 0; pattern < 12; ++pattern) {
            ChecksumStream sum;
            std::size_t at = 0;
            for (std::size_t size : PieceSizes(n, pattern, g)) {
                sum.Update(std::span(data).subspan(at, size));
                at += size;
            }
            ASSERT_EQ(sum.Value(), ContainerChecksum(data)) << n << " pattern " << pattern;
        }
    }
}

// The streamed unpacker must report what UnpackContainer reports for the same bytes, whatever the
// cuts. That covers the checksum, whether the end was reached, whether there were too many files,
// the cut file and every record.
TEST(ContainerStream, SameRecordsAndResultAsUnpackContainer)
{
    const std::vector<ContainerFile> three = {{"a.txt", RandomBytes(5, 1)}, {"b.bin", RandomBytes(4000, 2)},
                                              {"c", RandomBytes(1, 3)}};
    std::vector<Bytes> containers = {
        PackContainer(B("abc"), {}, ZeroFiller), PackContainer({}, {}, ZeroFiller), PackContainer({}, three, ZeroFiller),
        PackContainer(B("hello\r\nworld"), three, RandomFiller),
        PackContainer({}, std::vector<ContainerFile>{{"x", RandomBytes(7, 4)}}, ZeroFiller)};
    // Cut short at every length, and damaged: the walk must stop where the whole walk stops.
    const Bytes full = containers[3];
    // Cut short at each length up to 59 bytes, and once more with the last 100 bytes missing.
    for (std::size_t n = 0; n < 60; ++n)
        containers.emplace_back(full.begin(), full.begin() + std::ptrdiff_t(n));
    containers.emplace_back(full.begin(), full.end() - 100);
    std::mt19937 g(11);
    // Two hundred damaged copies, three bytes in each set mostly to 0, 1 or 2 and otherwise to any
    // byte.
    for (int i = 0; i < 200; ++i) {
        // g() % 5 picks among the first five entries only, the whole containers, never one already
        // cut or damaged.
        Bytes damaged = containers[std::size_t(g() % 5)];
        for (int e = 0; e < 3; ++e)
            damaged[g() % damaged.size()] = std::uint8_t(g() % 4 ? g() % 3 : g());
        containers.push_back(damaged);
    }
    for (std::size_t c = 0; c < containers.size(); ++c) {
        const Bytes& data = containers[c];
        // With a limit of one file, the containers holding three files go over it, so tooManyFiles
        // is compared as well.
        for (std::size_t maxFiles : {std::size_t(kMaxAttachments), std::size_t(1)}) {
            const UnpackResult want = UnpackContainer(data, maxFiles);
            for (int pattern = 0; pattern < 12; ++pattern) {
                reference::Collector sink;
                ContainerUnpacker unpacker(sink, maxFiles);
                std::size_t at = 0;
                for (std::size_t size : PieceSizes(data.size(), pattern, g)) {
                    unpacker.Feed(std::span(data).subspan(at, size));
                    at += size;
                }
                const UnpackResult got = unpacker.Finish();
                const std::string where = "container " + std::to_string(c) + " pattern " + std::to_string(pattern);
                ASSERT_EQ(got.checksumOk, want.checksumOk) << where;
                ASSERT_EQ(got.reachedEnd, want.reachedEnd) << where;
                ASSERT_EQ(got.tooManyFiles, want.tooManyFiles) << where;
                // badDrop is set when the sink hears of a cut with no file open, with an arrived
                // count not below the size, or with a count other than the bytes it received.
                EXPECT_FALSE(sink.badDrop) << where;
                // The result's cut file must carry name and size but no bytes; the bytes that
                // arrived must be in the sink instead.
                ASSERT_TRUE(reference::SameCut(sink, got, want)) << where;
                ASSERT_EQ(sink.records.size(), want.records.size()) << where;
                for (std::size_t r = 0; r < want.records.size(); ++r) {
                    const auto& w = want.records[r];
                    // Collector's text flag stands for UnpackContainer's Text kind, and a file
                    // record has false.
                    ASSERT_EQ(sink.records[r].text, w.kind == UnpackedRecord::Kind::Text) << where;
                    ASSERT_EQ(sink.records[r].name, w.name) << where;
                    ASSERT_EQ(sink.records[r].bytes, Bytes(w.bytes.begin(), w.bytes.end())) << where;
                }
            }
        }
    }
}

TEST(ContainerStream, RecordHeadsLayOutTheContainer)
{
    // A container written piece by piece from the heads equals the one built in one buffer.
    const Bytes file = RandomBytes(300, 9);
    const Bytes want = PackContainer(B("hi"), std::vector<ContainerFile>{{"f.bin", file}}, ZeroFiller);
    std::string body = TextRecordHead() + "hi" + std::string(1, '\0') + FileRecordHead("f.bin", 300);
    body.append(file.begin(), file.end());
    // Seven zero bytes, matching what PackContainer lays down here with ZeroFiller; the single NUL
    // before them ends the text record hi.
    body.append(7, '\0');
    ChecksumStream sum;
    sum.Update(B(body));
    // The checksum is taken over the body alone and then joined to it by WithChecksum.
    EXPECT_EQ(WithChecksum(B(body), sum.Value()), want);
}

// Both programs keep the last text record of a message, fed in pieces of any size.
TEST(ContainerStream, TheLastTextRecordIsKept)
{
    // Only text matters here: TextKeepingSink holds it, and the file callbacks do nothing.
    struct TextOnly : TextKeepingSink {
        void BeginFile(std::string_view, std::uint32_t) override {}
        void FileBytes(std::span<const std::uint8_t>) override {}
        void EndFile() override {}
        void FileCut(std::uint32_t, std::uint32_t) override {}
    };
    // Two text records, the second longer than the first, then seven zero bytes; only the second
    // must remain.
    std::string body = TextRecordHead() + "first" + std::string(1, '\0') + TextRecordHead() + "second, longer" +
                       std::string(1, '\0') + std::string(7, '\0');
    ChecksumStream sum;
    sum.Update(B(body));
    const Bytes container = WithChecksum(B(body), sum.Value());
    // One byte at a time, five at a time, and all at once.
    for (const std::size_t piece : {std::size_t(1), std::size_t(5), container.size()}) {
        SCOPED_TRACE(piece);
        TextOnly sink;
        ContainerUnpacker unpacker(sink);
        for (std::size_t at = 0; at < container.size(); at += piece)
            unpacker.Feed(std::span(container).subspan(at, std::min(piece, container.size() - at)));
        EXPECT_TRUE(unpacker.Finish().checksumOk);
        ASSERT_TRUE(sink.Text());
        EXPECT_EQ(std::string(AsText(*sink.Text())), "second, longer");
    }
    // A sink that was never fed has no text.
    EXPECT_FALSE(TextOnly().Text());
}
