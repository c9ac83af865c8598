// SPDX-License-Identifier: GPL-3.0-or-later
// Messages go through the program in pieces (about 250 kB each): what comes out must be the
// bytes the whole-buffer forms give, at every size around the pieces' edges.
#include "CliHarness.h"

#include "cli/CliError.h"
#include "cli/EncryptedInput.h"
#include "cli/Limits.h"
#include "stream/Pipeline.h"
#include "crypto/armor.h"
#include "crypto/codepage.h"
#include "crypto/container.h"
#include "PackContainer.h"

#include <chrono>
#include <cstdio>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace zelmarin::cli::test {
namespace {

constexpr std::size_t kPiece = kPieceBytes;  // the program's piece size, both ways

struct StreamCase {
    const char* label;
    std::string text;                 // the message file (LF line breaks)
    std::vector<std::size_t> sizes;   // one attachment of each size, in order
    friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.label; }
};

std::string sample(std::size_t size, std::size_t seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed * 7) ^ (i >> 9));
    return bytes;
}

class Streaming : public CliTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(Streaming, SameBytesAsTheWholeBufferFormsBothWays)
{
    const StreamCase& c = GetParam();
    write("message.txt", c.text);
    std::vector<std::string> args = {"encrypt", "--message", "message.txt"};
    std::vector<ContainerFile> files;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
        const std::string name = "in/f" + std::to_string(i) + ".bin";
        const std::string bytes = sample(c.sizes[i], i);
        write(name, bytes);
        args.insert(args.end(), {"--attach", name});
        files.push_back({"f" + std::to_string(i) + ".bin", bytesOf(bytes)});
    }
    const std::string wireText = ToCrLf(c.text);

    for (const bool zlm : {true, false}) {
        // Into a file the first block is written again at the end; to standard output the
        // checksum comes from a pass of its own.
        for (const bool toFile : {true, false}) {
            SCOPED_TRACE(std::string(zlm ? "zlm" : "armor") + (toFile ? " to a file" : " to standard output"));
            const std::string encrypted = zlm ? "m.zlm" : "m.asc";
            std::vector<std::string> encryptArgs = args;
            if (zlm)
                encryptArgs.push_back("--zlm");
            if (toFile)
                encryptArgs.insert(encryptArgs.end(), {"--output", encrypted});
            const CliResult encrypt = run(encryptArgs);
            ASSERT_EQ(encrypt.status, 0) << encrypt.err;
            if (!toFile)
                write(encrypted, encrypt.out);
            const std::string written = read(work() / encrypted);
            std::vector<std::uint8_t> enciphered;
            if (zlm) {
                enciphered = bytesOf(written);
            } else {
                TArmorBuffer armor;
                const auto decoded = armor.Decode(written);
                enciphered.assign(decoded.begin(), decoded.end());
                EXPECT_EQ(written, TArmorBuffer::Encode(enciphered)) << "armor written piece by piece";
            }
            // The container is the one built in one buffer, filler aside (it is random).
            const std::vector<std::uint8_t> container = decipher(enciphered);
            ASSERT_GE(container.size(), kFillerSize);
            const std::vector<std::uint8_t> filler(container.end() - std::ptrdiff_t(kFillerSize), container.end());
            const auto sameFiller = [&](std::span<std::uint8_t> out) {
                std::copy(filler.begin(), filler.end(), out.begin());
            };
            EXPECT_EQ(container, PackContainer(bytesOf(wireText), files, sameFiller));

            // And back, the armor through standard input (a pipe's worth at a time).
            fs::remove_all(work() / "out");
            folder("out");
            const CliResult decrypt = zlm ? run({"decrypt", "--output-dir", "out", encrypted})
                                          : run({"decrypt", "--output-dir", "out", "-"}, std::string(kPassword),
                                                work() / encrypted);
            ASSERT_EQ(decrypt.status, 0) << decrypt.err;
            EXPECT_EQ(decrypt.out, withLineBreaks(c.text));
            std::set<std::string> expected;
            for (std::size_t i = 0; i < c.sizes.size(); ++i) {
                if (c.sizes[i] == 0)
                    continue;
                expected.insert("f" + std::to_string(i) + ".bin");
                EXPECT_EQ(read(work() / "out" / ("f" + std::to_string(i) + ".bin")), sample(c.sizes[i], i)) << i;
            }
            EXPECT_EQ(listFiles(work() / "out"), expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Streaming,
    ::testing::Values(StreamCase{"NothingAtAll", "", {}}, StreamCase{"TextOnly", "one\ntwo", {}},
                      StreamCase{"OneByte", "", {1}}, StreamCase{"SevenBytes", "", {7}},
                      StreamCase{"EightBytes", "", {8}}, StreamCase{"EmptyAttachmentOnly", "", {0}},
                      StreamCase{"PieceLessOne", "", {kPiece - 1}}, StreamCase{"Piece", "", {kPiece}},
                      StreamCase{"PiecePlusOne", "", {kPiece + 1}}, StreamCase{"SeveralPieces", "x", {3 * kPiece + 5}},
                      StreamCase{"SeveralAttachmentsAcrossPieces", "text\nhere\n", {5, kPiece + 3, 1, 0, 17, kPiece - 9}}),
    [](const ::testing::TestParamInfo<StreamCase>& param) { return std::string(param.param.label); });

TEST_F(CliTest, ChecksumMismatchLeavesNothingBehind)
{
    // Damaged near the end: every attachment has been deciphered and spooled by the time the
    // checksum fails, and all of it must go, the folders made for it too.
    write("a.bin", sample(kPiece + 100, 1));
    write("empty.txt", "");
    write("b.bin", sample(5000, 2));
    ASSERT_EQ(run({"encrypt", "--message", "empty.txt", "--attach", "a.bin", "--attach", "b.bin", "--zlm", "--output",
                   "m.zlm"})
                  .status,
              0);
    std::string zlm = read(work() / "m.zlm");
    zlm[zlm.size() - 100] = static_cast<char>(zlm[zlm.size() - 100] ^ 0x40);
    write("m.zlm", zlm);
    ASSERT_EQ(run({"encrypt", "--message", "empty.txt", "--attach", "a.bin", "--attach", "b.bin", "--output",
                   "m.asc"})
                  .status,
              0);
    std::string armor = read(work() / "m.asc");
    const std::size_t digit = armor.size() - TArmorBuffer::kFooter.size() - 30;
    armor[digit] = armor[digit] == '0' ? '1' : '0';
    write("m.asc", armor);

    folder("out");
    for (const std::string input : {"m.zlm", "m.asc"}) {
        for (const char* password : {kPassword.data(), "wrong"}) {
            const CliResult result = run({"decrypt", "--output-dir", "out/new/deeper", input}, std::string(password));
            EXPECT_EQ(result.status, 2) << input << " " << password << ": " << result.err;
            EXPECT_NE(result.err.find("Password incorrect or message corrupt!"), std::string::npos) << result.err;
            EXPECT_EQ(result.out, "");
            EXPECT_TRUE(fs::is_empty(work() / "out")) << input << " " << password << ": no file, no folder made for it";
        }
    }
}

TEST(PiecePipeline, PiecesReachTheSinkInOrderAndErrorsStopEveryStage)
{
    PiecePipeline::Shape shape;
    shape.pieces = 4;
    shape.pieceBytes = 8;
    shape.workers = 3;
    // Workers finish out of order (the later pieces first); the sink must see 0, 1, 2, ...
    for (const int failAt : {-1, 10, 35}) {  // no failure, in the source, in the sink
        std::uint8_t next = 0;
        std::vector<std::uint8_t> seen;
        const auto source = [&](Piece& piece) {
            if (next == 10 && failAt == 10)
                throw CliError("source failed");
            piece.bytes[0] = next;
            piece.size = 1;
            piece.last = ++next == 60;
            return true;
        };
        const auto work = [](Piece& piece) {
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (3 - piece.bytes[0] % 4)));
        };
        const auto sink = [&](Piece& piece) {
            if (failAt == 35 && seen.size() == 35)
                throw CliError("sink failed");
            seen.push_back(piece.bytes[0]);
        };
        try {
            PiecePipeline::run(shape, source, work, sink);
            EXPECT_EQ(failAt, -1);
        } catch (const CliError& error) {
            EXPECT_EQ(std::string(error.what()), failAt == 10 ? "source failed" : "sink failed");
        }
        if (failAt == 10)
            EXPECT_LE(seen.size(), 10u) << "nothing after the failed piece";
        else
            EXPECT_EQ(seen.size(), failAt == -1 ? 60u : 35u);
        for (std::size_t i = 0; i < seen.size(); ++i)
            ASSERT_EQ(seen[i], i) << "failAt " << failAt;
    }
}

TEST_F(CliTest, StandardInputIsKeptForASecondLookAndThenDeleted)
{
    // Armor with a false start before it: all of the input is kept, not only the block.
    const std::string text = "12 AB\r\n>>>>>>>>\r\n" + TArmorBuffer::Encode(bytesOf(sample(3 * kPiece, 5))) + "\r\nbye";
    const fs::path file = write("in.asc", text);
    ASSERT_NE(std::freopen(file.string().c_str(), "rb", stdin), nullptr);
    fs::path copy;
    {
        EncryptedInput input("-", true, kArmoredInputLimit);
        input.prime();
        Piece piece;
        piece.bytes.resize(kPiece);
        std::string decoded;
        bool restarted = false;
        while (input.fill(piece)) {
            restarted = restarted || piece.restart;
            decoded.append(reinterpret_cast<const char*>(piece.bytes.data()), piece.size);
            piece.size = 0;
            piece.restart = false;
        }
        EXPECT_TRUE(restarted) << "the bytes before the banner are void";
        EXPECT_EQ(decoded.substr(decoded.size() - 3 * kPiece), sample(3 * kPiece, 5));
        const auto whole = input.wholeInput();
        ASSERT_TRUE(whole.has_value());
        copy = *whole;
        EXPECT_NE(copy, file);
        EXPECT_EQ(read(copy), text);
#ifndef _WIN32
        struct stat status{};
        ASSERT_EQ(::stat(copy.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
#endif
    }
    EXPECT_FALSE(fs::exists(copy)) << "the copy goes with the input";
#ifdef _WIN32
    ASSERT_NE(std::freopen("NUL", "rb", stdin), nullptr);
#else
    ASSERT_NE(std::freopen("/dev/null", "rb", stdin), nullptr);
#endif
}

} // namespace
} // namespace zelmarin::cli::test
