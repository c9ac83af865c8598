// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/container.h"
#include "PackContainer.h"

#include "reference.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

using namespace zelmarin;
using namespace zelmarin::test;
using zelmarin::reference::ContainerChecksumPlain;

namespace {

Bytes Le32(std::int64_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    return {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)};
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

bool Within(std::span<const std::uint8_t> inner, std::span<const std::uint8_t> outer)
{
    return inner.empty() || (inner.data() >= outer.data() && inner.data() + inner.size() <= outer.data() + outer.size());
}

} // namespace

TEST(Checksum, Words)
{
    EXPECT_EQ(ContainerChecksum({}), 0u);
    EXPECT_EQ(ContainerChecksum(B("abc")), 0u);  // no whole word
    EXPECT_EQ(ContainerChecksum(Bytes{1, 0, 0, 0}), 1u);
    // word 1 is XORed with its index 1.
    EXPECT_EQ(ContainerChecksum(Bytes{1, 0, 0, 0, 1, 0, 0, 0}), 1u);
    EXPECT_EQ(ContainerChecksum(Bytes{1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF}), 1u);  // tail not covered
    EXPECT_EQ(ContainerChecksum(Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0u ^ 1u ^ 2u);
    EXPECT_EQ(ContainerChecksum(Bytes{1, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0}), 0x63626101u ^ 1u ^ 2u);
}

TEST(Container, WorkedExampleAbc)
{
    const Bytes c = PackContainer(B("abc"), {}, ZeroFiller);
    EXPECT_EQ(ToHex(c), "02616263016162630000000000000000");
    const auto r = UnpackContainer(c);
    EXPECT_TRUE(r.checksumOk);
    EXPECT_TRUE(r.reachedEnd);
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.records[0].kind, UnpackedRecord::Kind::Text);
    EXPECT_EQ(S(r.records[0].bytes), "abc");
}

TEST(Container, Sizes)
{
    EXPECT_EQ(PackContainer(B("abcd"), {}, ZeroFiller).size(), 17u);
    const std::vector<ContainerFile> one{{"a.txt", B("hello")}};
    const Bytes c = PackContainer({}, one, ZeroFiller);
    ASSERT_EQ(c.size(), 27u);
    EXPECT_EQ(c[4], kFileTag);
    EXPECT_EQ(ToHex(Bytes(c.begin() + 4, c.end())), "02612e747874000500000068656c6c6f00000000000000");
    EXPECT_EQ(PackContainer({}, {}, ZeroFiller).size(), kEmptyContainerSize);
    const std::vector<ContainerFile> zeros{{"zero", {}}, {"also", {}}};
    const Bytes empty = PackContainer({}, zeros, ZeroFiller);
    EXPECT_EQ(empty.size(), 11u);
    const auto r = UnpackContainer(empty);
    EXPECT_TRUE(r.checksumOk);
    EXPECT_TRUE(r.reachedEnd);
    EXPECT_TRUE(r.records.empty());
}

TEST(Container, TwoAttachmentsInOrderAndZeroSizeSkipped)
{
    const std::vector<ContainerFile> files{{"b.bin", B("BBB")}, {"none", {}}, {"a.bin", B("A")}};
    const Bytes c = PackContainer(B("text\r\nmore"), files);
    EXPECT_EQ(c.size(), 4u + 12 + (5 + 6 + 3) + (5 + 6 + 1) + 7);
    const auto r = UnpackContainer(c);
    EXPECT_TRUE(r.checksumOk);
    EXPECT_TRUE(r.reachedEnd);
    ASSERT_EQ(r.records.size(), 3u);
    EXPECT_EQ(S(r.records[0].bytes), "text\r\nmore");
    EXPECT_EQ(r.records[1].name, "b.bin");
    EXPECT_EQ(S(r.records[1].bytes), "BBB");
    EXPECT_EQ(r.records[2].name, "a.bin");
    EXPECT_EQ(S(r.records[2].bytes), "A");
}

TEST(Container, WriterPlacesFileBytes)
{
    const Bytes text = B("hi");
    const std::vector<std::string> names{"x", "empty", "y"};
    const std::vector<std::uint64_t> sizes{3, 0, 2};
    ContainerWriter w(text, names, sizes);
    EXPECT_EQ(w.Size(), 4u + 4 + (1 + 6 + 3) + (1 + 6 + 2) + 7);
    EXPECT_EQ(w.FileBytes(0).size(), 3u);
    EXPECT_TRUE(w.FileBytes(1).empty());
    EXPECT_EQ(w.FileBytes(2).size(), 2u);
    std::copy_n("abc", 3, w.FileBytes(0).begin());
    std::copy_n("de", 2, w.FileBytes(2).begin());
    const SecretBytes c = w.Finish(ZeroFiller);
    // The empty attachment has no record; each other one has its name, size and bytes.
    const std::string records("\x01hi\0\x02x\0\x03\0\0\0abc\x02y\0\x02\0\0\0de\0\0\0\0\0\0\0", 30);
    ASSERT_EQ(c.size(), 4 + records.size());
    EXPECT_EQ(S(std::span(c).subspan(4)), records);
    const std::uint32_t stored = c[0] | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16 | std::uint32_t(c[3]) << 24;
    EXPECT_EQ(stored, ContainerChecksum(std::span(c).subspan(4)));
}

TEST(Container, WriterRefusesWhatTheFormatCannotHold)
{
    const std::vector<std::string> names{"huge"};
    EXPECT_THROW(ContainerWriter({}, names, std::vector<std::uint64_t>{1ull << 31}), std::length_error);
    EXPECT_THROW(ContainerWriter({}, names, std::vector<std::uint64_t>{(1ull << 32) + 5}), std::length_error);
    EXPECT_THROW(ContainerWriter({}, std::vector<std::string>{""}, std::vector<std::uint64_t>{1}),
                 std::invalid_argument);
    EXPECT_THROW(ContainerWriter({}, std::vector<std::string>{std::string("a\0b", 3)}, std::vector<std::uint64_t>{1}),
                 std::invalid_argument);
    EXPECT_THROW(ContainerWriter(B(std::string_view("a\0b", 3)), {}, {}), std::invalid_argument);
    EXPECT_THROW(ContainerWriter({}, names, {}), std::invalid_argument);
    // A zero-size attachment needs no name.
    EXPECT_NO_THROW(ContainerWriter({}, std::vector<std::string>{""}, std::vector<std::uint64_t>{0}));
}

TEST(Container, RandomFillerIsNotConstant)
{
    std::set<Bytes> seen;
    for (int i = 0; i < 20; ++i) {
        Bytes f(7);
        RandomFiller(f);
        seen.insert(f);
    }
    EXPECT_GT(seen.size(), 15u);
    const Bytes a = PackContainer(B("abc"), {}), b = PackContainer(B("abc"), {});
    EXPECT_TRUE(UnpackContainer(a).checksumOk);
    EXPECT_EQ(Bytes(a.begin() + 4, a.begin() + 9), Bytes(b.begin() + 4, b.begin() + 9));
}

TEST(Unpack, ShortDataIsAMismatchWithoutRecords)
{
    for (std::size_t n = 0; n < 4; ++n) {
        const auto r = UnpackContainer(Bytes(n, 0));
        EXPECT_FALSE(r.checksumOk) << n;
        EXPECT_TRUE(r.records.empty());
    }
    // 4 to 11 bytes: the walk does not start (p = 4 is not below count - 7).
    for (std::size_t n = 4; n <= 11; ++n) {
        const auto r = UnpackContainer(Bytes(n, 1));
        EXPECT_TRUE(r.records.empty()) << n;
        EXPECT_TRUE(r.reachedEnd) << n;
    }
}

TEST(Unpack, HostileRecords)
{
    const Bytes fill(7, 0);
    struct Case {
        const char* what;
        Bytes data;
        std::size_t records;
        bool reachedEnd;
        int cutArrived = -1;  // the bytes of a cut file that arrived; -1: no file was cut
    };
    const std::vector<Case> cases{
        {"text zero in filler", WithChecksum(Cat({B("\x01" "abc"), fill})), 1, true},
        {"text without zero", WithChecksum(Cat({B("\x01" "abc"), B("xxxxxxx")})), 1, false},
        {"unknown tag", WithChecksum(Cat({B("\x03" "junk"), fill})), 0, false},
        {"zero tag after text", WithChecksum(Cat({B("\x01" "a"), Bytes{0, 0}, fill})), 1, false},
        {"name without zero", WithChecksum(Cat({B("\x02" "name"), B("zzzzzzz")})), 0, false},
        {"size field cut", WithChecksum(Cat({B("\x02" "abcdefgh"), Bytes{0, 5, 0}})), 0, false},
        {"negative size", WithChecksum(Cat({B("\x02" "n"), Bytes{0}, Le32(-1), B("abc"), fill})), 0, false},
        {"int32 min size", WithChecksum(Cat({B("\x02" "n"), Bytes{0}, Le32(INT32_MIN), B("abc"), fill})), 0, false},
        {"huge size", WithChecksum(Cat({B("\x02" "n"), Bytes{0}, Le32(INT32_MAX), B("abc"), fill})), 0, false, 10},
        {"size into filler", WithChecksum(Cat({B("\x02" "n"), Bytes{0}, Le32(9), B("ab"), fill})), 1, true},
        {"size one past end", WithChecksum(Cat({B("\x02" "n"), Bytes{0}, Le32(10), B("ab"), fill})), 0, false, 9},
        {"good then truncated", WithChecksum(Cat({B("\x02" "a"), Bytes{0}, Le32(1), B("1"), B("\x02" "b"), Bytes{0},
                                                  Le32(100), B("2"), fill})), 1, false, 8},
    };
    for (const auto& c : cases) {
        const auto r = UnpackContainer(c.data);
        EXPECT_TRUE(r.checksumOk) << c.what;
        EXPECT_EQ(r.records.size(), c.records) << c.what;
        EXPECT_EQ(r.reachedEnd, c.reachedEnd) << c.what;
        EXPECT_EQ(r.cutFile ? int(r.cutFile->bytes.size()) : -1, c.cutArrived) << c.what;
        for (const auto& rec : r.records)
            EXPECT_TRUE(Within(rec.bytes, c.data)) << c.what;
    }
}

TEST(Unpack, ACutMessageGivesWhatArrivedOfTheFileItEndsIn)
{
    const Bytes photo = RandomBytes(4096, 5);
    const Bytes full = PackContainer(
        B("text"), std::vector<ContainerFile>{{"a.txt", RandomBytes(20, 6)}, {"holiday photo.jpg", photo}}, ZeroFiller);
    const std::size_t data = full.size() - kFillerSize - photo.size();  // where the photo's bytes begin
    const struct {
        const char* where;
        std::size_t cut;  // the bytes left of the container
        int arrived;      // of the photo; -1: no file reported cut
    } cases[] = {
        {"inside the name", data - 4 - 8, -1},
        {"inside the size", data - 2, -1},
        {"before the first byte", data, 0},
        {"after one byte", data + 1, 1},
        {"55 bytes short of the end", data + photo.size() - 55, 4041},
    };
    for (const auto& c : cases) {
        const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(c.cut));
        const UnpackResult r = UnpackContainer(cut);
        ASSERT_EQ(r.records.size(), 2u) << c.where;  // the text and a.txt, as before
        EXPECT_EQ(r.records[1].name, "a.txt") << c.where;
        ASSERT_EQ(r.cutFile.has_value(), c.arrived >= 0) << c.where;
        if (!r.cutFile)
            continue;
        EXPECT_FALSE(r.reachedEnd) << c.where;
        EXPECT_EQ(r.cutFile->name, "holiday photo.jpg") << c.where;
        EXPECT_EQ(r.cutFile->size, photo.size()) << c.where;
        EXPECT_TRUE(Within(r.cutFile->bytes, cut)) << c.where;
        EXPECT_EQ(Bytes(r.cutFile->bytes.begin(), r.cutFile->bytes.end()),
                  Bytes(photo.begin(), photo.begin() + c.arrived))
            << c.where;
    }
}

TEST(Unpack, NeverReadsPastTheData)
{
    // Every prefix of a real container and random data: records lie inside the data.
    const std::vector<ContainerFile> files{{"one", RandomBytes(40, 1)}, {"two", RandomBytes(3, 2)}};
    const Bytes full = PackContainer(B("Some text"), files);
    for (std::size_t n = 0; n <= full.size(); ++n) {
        const Bytes prefix(full.begin(), full.begin() + n);
        const auto r = UnpackContainer(prefix);
        for (const auto& rec : r.records)
            ASSERT_TRUE(Within(rec.bytes, prefix)) << n;
    }
    std::mt19937 g(99);
    for (int i = 0; i < 20000; ++i) {
        Bytes d(g() % 64);
        for (auto& b : d) b = std::uint8_t((g() % 4 == 0) ? g() % 4 : g());
        const auto r = UnpackContainer(d);
        for (const auto& rec : r.records)
            ASSERT_TRUE(Within(rec.bytes, d));
    }
}

TEST(Unpack, ChecksumMismatchStillWalks)
{
    Bytes c = PackContainer(B("abc"), {}, ZeroFiller);
    c[0] ^= 1;
    const auto r = UnpackContainer(c);
    EXPECT_FALSE(r.checksumOk);
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(S(r.records[0].bytes), "abc");
}

TEST(Unpack, StopsAtTheFileRecordPastTheLimit)
{
    // Empty records, which no writer makes, count like any other.
    std::vector<std::uint8_t> c(4, 0);
    for (int i = 0; i < 12; ++i)
        c.insert(c.end(), {kFileTag, 'a', 0, 0, 0, 0, 0});
    c.resize(c.size() + kFillerSize, 0);

    const UnpackResult limited = UnpackContainer(c, 10);
    EXPECT_EQ(limited.records.size(), 10u);
    EXPECT_TRUE(limited.tooManyFiles);
    EXPECT_FALSE(limited.reachedEnd);

    const UnpackResult exact = UnpackContainer(c, 12);
    EXPECT_EQ(exact.records.size(), 12u);
    EXPECT_FALSE(exact.tooManyFiles);
    EXPECT_TRUE(exact.reachedEnd);
    EXPECT_TRUE(exact.records[0].bytes.empty());
    EXPECT_EQ(exact.records[11].kind, UnpackedRecord::Kind::File);

    // The default is the shared limit.
    std::vector<std::uint8_t> many(4, 0);
    for (std::size_t i = 0; i < kMaxAttachments + 1; ++i)
        many.insert(many.end(), {kFileTag, 'a', 0, 0, 0, 0, 0});
    many.resize(many.size() + kFillerSize, 0);
    const UnpackResult capped = UnpackContainer(many);
    EXPECT_EQ(capped.records.size(), kMaxAttachments);
    EXPECT_TRUE(capped.tooManyFiles);
}

TEST(SafeName, Examples)
{
    struct Case { std::string in, out; };
    for (const auto& c : std::vector<Case>{
             {"report.pdf", "report.pdf"},
             {"", "attachment"},
             {".", "attachment"},
             {"..", "attachment"},
             {"../../etc/passwd", "passwd"},
             {"..\\..\\Windows\\win.ini", "win.ini"},
             {"C:evil.exe", "evil.exe"},
             {"C:\\", "attachment"},
             {"dir/", "attachment"},
             {"dir/..", "attachment"},
             {"a<b>c\"d|e?f*g", "a_b_c_d_e_f_g"},
             {std::string("tab\tnew\nline\x7f"), "tab_new_line_"},
             {"...", "..."},
             {"Grüße.txt", "Grüße.txt"},
         })
        EXPECT_EQ(SafeFileName(c.in), c.out) << c.in;
}

TEST(SafeName, DirectionAndInvisibleFormatCharactersBecomeUnderscores)
{
    struct Case { std::string in, out; };
    for (const auto& c : std::vector<Case>{
             {"invoice\u202Etxt.exe", "invoice_txt.exe"},
             {"a\u202Ab\u202Bc\u202Cd\u202De", "a_b_c_d_e"},
             {"\u2066x\u2067y\u2068z\u2069", "_x_y_z_"},
             {"zero\u200Bwidth\u200C\u200D\u200E\u200F.txt", "zero_width____.txt"},
             {"\uFEFFbom.txt", "_bom.txt"},
             {"soft\u00ADhyphen\u2028line\u2029para", "soft_hyphen_line_para"},
             {"tag\U000E0001\U000E0041\U000E007F.txt", "tag___.txt"},
             // A cut sequence, a lone lead byte or an overlong form is not the character.
             {"cut\xE2\x80", "cut\xE2\x80"},
             {"cut\xF3\xA0\x80", "cut\xF3\xA0\x80"},
             {"long\xE0\x82\xAD", "long\xE0\x82\xAD"},
             {"long\xF0\x82\x80\x8B", "long\xF0\x82\x80\x8B"},
         })
        EXPECT_EQ(SafeFileName(c.in), c.out) << c.in;
}

TEST(SafeName, EveryFormatCharacterAndNoNeighbourBecomesAnUnderscore)
{
    // The first and last code point of each range of Unicode 15.1's general category Cf, with
    // U+2028 and U+2029 (Zl, Zp); then the code points just outside each range.
    const std::vector<std::string> invisible{
        "\u00AD", "\u0600", "\u0605", "\u061C", "\u06DD", "\u070F", "\u0890", "\u0891", "\u08E2", "\u180E",
        "\u200B", "\u200F", "\u2028", "\u2029", "\u202A", "\u202E", "\u2060", "\u2064", "\u2066", "\u206F",
        "\uFEFF", "\uFFF9", "\uFFFB", "\U000110BD", "\U000110CD", "\U00013430", "\U0001343F", "\U0001BCA0",
        "\U0001BCA3", "\U0001D173", "\U0001D17A", "\U000E0001", "\U000E0020", "\U000E007F"};
    const std::vector<std::string> shown{
        "\u00AC", "\u00AE", "\u05FF", "\u0606", "\u061B", "\u061D", "\u06DC", "\u06DE", "\u070E", "\u0710",
        "\u088F", "\u0892", "\u08E1", "\u08E3", "\u180D", "\u180F", "\u200A", "\u2010", "\u2027", "\u202F",
        "\u205F", "\u2065", "\u2070", "\uFEFE", "\uFF00", "\uFFF8", "\uFFFC", "\U000110BC", "\U000110BE",
        "\U000110CC", "\U000110CE", "\U0001342F", "\U00013440", "\U0001BC9F", "\U0001BCA4", "\U0001D172",
        "\U0001D17B", "\U000E0000", "\U000E0002", "\U000E001F", "\U000E0080"};
    for (const std::string& c : invisible)
        EXPECT_EQ(SafeFileName("a" + c + "b"), "a_b");
    for (const std::string& c : shown)
        EXPECT_EQ(SafeFileName("a" + c + "b"), "a" + c + "b");
}

TEST(SafeName, HiddenNamesAreMadeVisible)
{
    struct Case { std::string in, out; };
    for (const auto& c : std::vector<Case>{
             {".bash_aliases", "_.bash_aliases"},
             {".profile", "_.profile"},
             {"...", "_..."},
             {". ", "_. "},
             {"dir/.ssh", "_.ssh"},
             {"..\\.config", "_.config"},
             {".nul", "_.nul"},
             {"_.x", "_.x"},
             {"\u200B.profile", "_.profile"},
             {" .x", " .x"},
             {"a.txt", "a.txt"},
             {"..", "attachment"},
             {"nul", "_nul"},
         }) {
        const std::string visible = VisibleFileName(SafeFileName(c.in));
        EXPECT_EQ(visible, c.out) << c.in;
        EXPECT_EQ(VisibleFileName(visible), visible) << c.in;
    }
}

TEST(SafeName, DeviceNamesGetAPrefix)
{
    struct Case { std::string in, out; };
    for (const auto& c : std::vector<Case>{
             {"nul.txt", "_nul.txt"},
             {"COM1", "_COM1"},
             {"con", "_con"},
             {"Lpt9.tar.gz", "_Lpt9.tar.gz"},
             {"NUL .txt", "_NUL .txt"},
             {"aux. .txt", "_aux. .txt"},
             {"PRN  ", "_PRN  "},
             {"COM\xC2\xB9.txt", "_COM\xC2\xB9.txt"},
             {"lpt\xC2\xB3", "_lpt\xC2\xB3"},
             {"CONOUT$.log", "_CONOUT$.log"},
             {"dir/con.txt", "_con.txt"},
             {"console.txt", "console.txt"},
             {"COM10", "COM10"},
             {"nullify", "nullify"},
             {"LPT", "LPT"},
             {"xnul.txt", "xnul.txt"},
             {"COM\xC2\xB4", "COM\xC2\xB4"},
             {"_nul.txt", "_nul.txt"},
         })
        EXPECT_EQ(SafeFileName(c.in), c.out) << c.in;
}

TEST(SafeName, NoNameLeavesTheFolder)
{
    // Property over many hostile names: the result is a single plain path component.
    std::vector<std::string> names{"/", "\\", ":", "../", "..\\", "/..", "./.", "a/../..", "\\\\server\\share\\x",
                                   "/etc/passwd", "~/.ssh/id", "C:/x", "\0", "..\0/x", " ", ".. ", "...."};
    const std::string alphabet = std::string("./\\:a.<>|?*\"\x01\x1f\x7f ~-") + '\0' + "\xc3\xa9";
    std::mt19937 g(2024);
    for (int i = 0; i < 50000; ++i) {
        std::string n(g() % 12, ' ');
        for (auto& c : n) c = alphabet[g() % alphabet.size()];
        names.push_back(n);
    }
    for (const auto& n : names) {
        const std::string s = SafeFileName(n);
        ASSERT_FALSE(s.empty()) << n;
        ASSERT_NE(s, ".") << n;
        ASSERT_NE(s, "..") << n;
        ASSERT_EQ(s.find_first_of("/\\:<>\"|?*"), std::string::npos) << n;
        for (unsigned char c : s)
            ASSERT_TRUE(c >= 0x20 && c != 0x7F) << n;
        ASSERT_EQ(SafeFileName(s), s) << n;  // already safe names stay as they are
        ASSERT_NE(VisibleFileName(s).front(), '.') << n;
    }
}

TEST(FitName, ShortensKeepingTheExtensionOnACharacterBoundary)
{
    const std::string e = "\xC3\xA9";  // 'é', two bytes
    struct Case {
        std::string name;
        std::size_t max;
        std::string suffix;
        std::string expected;
    } cases[] = {
        {"short.txt", 255, "", "short.txt"},
        {"short.txt", 255, " (2)", "short (2).txt"},
        {std::string(300, 'a') + ".txt", 255, "", std::string(251, 'a') + ".txt"},
        {std::string(300, 'a') + ".txt", 255, " (12)", std::string(246, 'a') + " (12).txt"},
        {std::string(300, 'a'), 255, "", std::string(255, 'a')},
        // 200 x 'é' = 400 bytes: cut to 127 whole characters, never half of one.
        [&] {
            std::string n;
            for (int i = 0; i < 200; ++i) n += e;
            std::string want;
            for (int i = 0; i < 125; ++i) want += e;
            return Case{n + ".pdf", 255, "", want + ".pdf"};
        }(),
        {"x." + std::string(300, 'e'), 255, "", "x." + std::string(253, 'e')},  // long "extension" is stem
        {".hidden", 5, "", ".hidd"},
        {"ab.txt", 5, " (2)", "a (2)"},  // no room for the extension: the number still shows
    };
    for (const auto& c : cases) {
        const std::string fitted = FitFileName(c.name, c.max, c.suffix);
        EXPECT_EQ(fitted, c.expected) << c.name.substr(0, 20) << " max " << c.max;
        EXPECT_LE(fitted.size(), c.max);
    }
}

TEST(Checksum, FastEqualsWordByWord)
{
    const Bytes data = RandomBytes(5000, 11);
    for (std::size_t off = 0; off < 4; ++off)
        for (std::size_t n = 0; n + off <= 700; ++n) {
            std::span<const std::uint8_t> s(data.data() + off, n);
            ASSERT_EQ(ContainerChecksum(s), ContainerChecksumPlain(s)) << off << " " << n;
        }
    for (std::size_t n : {4096u, 4097u, 4099u, 4996u})
        EXPECT_EQ(ContainerChecksum(std::span(data.data(), n)), ContainerChecksumPlain(std::span(data.data(), n)));
    const Bytes big = RandomBytes((1 << 20) + 7, 12);
    EXPECT_EQ(ContainerChecksum(big), ContainerChecksumPlain(big));
}
