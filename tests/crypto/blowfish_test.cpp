// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/blowfish.h"
#include "crypto/blowfish_kernels.h"
#include "crypto/blowfish_tables.h"
#include "reference.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>

using namespace zelmarin;
using namespace zelmarin::test;
using zelmarin::reference::OneByOne;

namespace {

std::unique_ptr<TBlowfish> Keyed(const Bytes& password)
{
    auto bf = std::make_unique<TBlowfish>();
    bf->SetKey(password);
    return bf;
}

bool SameState(const TBlowfish& a, const TBlowfish& b)
{
    return a.PArray() == b.PArray() && a.SBoxes() == b.SBoxes();
}


} // namespace

// Set on a thread, makes every operator new there fail as on a machine out of memory (the
// test program's operator new is in secret_test.cpp).
extern thread_local bool g_allocationsFail;

TEST(BlowfishTable, IsTheFractionOfPiAfterTheFirst18Words)
{
    const auto& s = detail::kInitialSBoxes;
    EXPECT_EQ(s[0], 0xD1310BA6u);
    EXPECT_EQ(s[1], 0x98DFB5ACu);
    EXPECT_EQ(s[256], 0x4B7A70E9u);
    EXPECT_EQ(s[512], 0xE93D5A68u);
    EXPECT_EQ(s[768], 0x3A39CE37u);
    EXPECT_EQ(s[1023], 0x3AC372E6u);
}

TEST(Blowfish, UnkeyedStateIsZero)
{
    TBlowfish bf;
    for (auto w : bf.PArray()) EXPECT_EQ(w, 0u);
    for (auto w : bf.SBoxes()) ASSERT_EQ(w, 0u);
}

TEST(Blowfish, SecureWipeZeroes)
{
    Bytes b = RandomBytes(100, 1);
    SecureWipe(b.data(), b.size());
    EXPECT_EQ(b, Bytes(100, 0));
}

TEST(Blowfish, ShortBuffersAreLeftAlone)
{
    auto bf = Keyed(B("secret"));
    for (std::size_t n = 0; n < 8; ++n) {
        Bytes b = RandomBytes(n, 7), orig = b;
        bf->EncryptBuffer(b);
        EXPECT_EQ(b, orig) << n;
        bf->DecryptBuffer(b);
        EXPECT_EQ(b, orig) << n;
    }
    bf->EncryptBuffer({});
}

TEST(Blowfish, TailBytesStayAndWholeBlocksRoundTrip)
{
    for (std::size_t k = 1; k <= 5; ++k) {
        for (std::size_t r = 0; r < 8; ++r) {
            Bytes orig = RandomBytes(8 * k + r, std::uint32_t(k * 8 + r));
            Bytes b = orig;
            auto enc = Keyed(B("tail"));
            enc->EncryptBuffer(b);
            for (std::size_t blk = 0; blk < k; ++blk)
                EXPECT_NE(Bytes(b.begin() + 8 * blk, b.begin() + 8 * blk + 8),
                          Bytes(orig.begin() + 8 * blk, orig.begin() + 8 * blk + 8));
            EXPECT_EQ(Bytes(b.begin() + 8 * k, b.end()), Bytes(orig.begin() + 8 * k, orig.end()));
            auto dec = Keyed(B("tail"));
            dec->DecryptBuffer(b);
            EXPECT_EQ(b, orig);
        }
    }
}

// A bulk call never comes back with whole blocks left as they were (a piece of plaintext
// that would be written as if enciphered): short of memory, it throws.
TEST(Blowfish, BulkCallsThatCannotFinishThrow)
{
    struct Restore {
        ~Restore() { detail::ForceCipherThreads(0); }
    } restore;
    detail::ForceCipherThreads(2);  // the list of the second thread needs memory
    auto bf = Keyed(B("no memory"));
    for (const bool decrypt : {false, true}) {
        const Bytes orig = RandomBytes(8 * 256, 11);
        Bytes b = orig;
        bool threw = false;
        g_allocationsFail = true;
        try {
            decrypt ? bf->DecryptBuffer(b) : bf->EncryptBuffer(b);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        g_allocationsFail = false;
        bool everyBlockChanged = true;
        for (std::size_t k = 0; k < b.size(); k += 8)
            everyBlockChanged &= !std::equal(b.begin() + k, b.begin() + k + 8, orig.begin() + k);
        EXPECT_TRUE(threw || everyBlockChanged) << (decrypt ? "decrypt" : "encrypt");
    }
}

TEST(Blowfish, EqualBlocksGiveEqualCipherBlocks)
{
    auto bf = Keyed(B("ecb"));
    Bytes b(8 * 40);
    const Bytes block = B("SameBlk!");
    for (std::size_t k : {0u, 3u, 17u, 39u})
        std::copy(block.begin(), block.end(), b.begin() + 8 * k);
    bf->EncryptBuffer(b);
    const Bytes c0(b.begin(), b.begin() + 8);
    for (std::size_t k : {3u, 17u, 39u})
        EXPECT_EQ(Bytes(b.begin() + 8 * k, b.begin() + 8 * k + 8), c0);
}

TEST(Blowfish, OneChangedByteGarblesOnlyItsBlock)
{
    auto bf = Keyed(B("damage"));
    const Bytes orig = RandomBytes(8 * 10 + 3, 3);
    Bytes b = orig;
    bf->EncryptBuffer(b);
    b[8 * 4 + 5] ^= 0x10;
    bf->DecryptBuffer(b);
    for (std::size_t k = 0; k < 10; ++k) {
        const bool same = std::equal(b.begin() + 8 * k, b.begin() + 8 * k + 8, orig.begin() + 8 * k);
        EXPECT_EQ(same, k != 4) << k;
    }
}

TEST(Blowfish, KeyingIsRepeatable)
{
    TBlowfish a, b;
    a.SetKey(B("first"));
    b.SetKey(B("first"));
    EXPECT_TRUE(SameState(a, b));
    b.SetKey(B("other"));
    EXPECT_FALSE(SameState(a, b));
    b.SetKey(B("first"));
    EXPECT_TRUE(SameState(a, b));
}

TEST(Blowfish, EmptyPasswordIsAnAllZeroKeyStream)
{
    // 65536 zero bytes: length 0 as 16 bits, so the stream is key[0] = 0 repeated.
    EXPECT_TRUE(SameState(*Keyed({}), *Keyed(Bytes(65536, 0))));
    // Any password made only of zero bytes (shorter than 72) has an all-zero stream too.
    EXPECT_TRUE(SameState(*Keyed({}), *Keyed(Bytes(5, 0))));
    EXPECT_FALSE(SameState(*Keyed({}), *Keyed(B("a"))));
}

TEST(Blowfish, PasswordTwiceDiffersFromOnce)
{
    EXPECT_FALSE(SameState(*Keyed(B("password")), *Keyed(B("passwordpassword"))));
    // ... but "password" equals "password\0password" (period n + 1, the zero included).
    Bytes twiceWithZero = B("password");
    twiceWithZero.push_back(0);
    const Bytes pw = B("password");
    twiceWithZero.insert(twiceWithZero.end(), pw.begin(), pw.end());
    EXPECT_TRUE(SameState(*Keyed(pw), *Keyed(twiceWithZero)));
}

TEST(Blowfish, SeventyOneBytesAreFollowedByTheirZero)
{
    Bytes p71 = RandomBytes(71, 71);
    for (auto& c : p71) c |= 1;  // no zero byte inside
    Bytes p72 = p71;
    p72.push_back(0);
    EXPECT_TRUE(SameState(*Keyed(p71), *Keyed(p72)));
    Bytes p72x = p71;
    p72x.push_back('x');
    EXPECT_FALSE(SameState(*Keyed(p71), *Keyed(p72x)));
}

TEST(Blowfish, OnlyTheFirst72BytesCount)
{
    Bytes base = RandomBytes(65535, 72);
    for (auto& c : base) c |= 1;
    const auto ref = Keyed(Bytes(base.begin(), base.begin() + 72));
    for (std::size_t n : {72u, 73u, 100u, 1000u, 40000u, 65535u}) {
        Bytes p(base.begin(), base.begin() + n);
        EXPECT_TRUE(SameState(*ref, *Keyed(p))) << n;
        if (n > 72) {
            p[n - 1] ^= 0x55;  // a change past byte 72 changes nothing
            EXPECT_TRUE(SameState(*ref, *Keyed(p))) << n;
        }
    }
    Bytes p = Bytes(base.begin(), base.begin() + 100);
    p[71] ^= 0x55;
    EXPECT_FALSE(SameState(*ref, *Keyed(p)));
}

TEST(Blowfish, LengthWrapsAt65536)
{
    // 65536 + 3 bytes: the 16-bit length is 3, so the stream cycles over key[0..3] = "abc\0".
    Bytes p = B("abc");
    p.push_back(0);
    p.resize(65539, 'z');
    EXPECT_TRUE(SameState(*Keyed(B("abc")), *Keyed(p)));
    // key[3] is then the password's own fourth byte, not the terminating zero.
    p[3] = 'd';
    EXPECT_FALSE(SameState(*Keyed(B("abc")), *Keyed(p)));
    // 65536 + 72 bytes: length 72 as 16 bits, the stream never wraps within 72 bytes.
    Bytes q = RandomBytes(65536 + 72, 9);
    EXPECT_TRUE(SameState(*Keyed(Bytes(q.begin(), q.begin() + 72)), *Keyed(q)));
    // 65536 bytes: length 0, the stream is key[0] repeated: 72 times 'q', no zero byte.
    Bytes r(65536, 'q');
    // 65536 + 71 bytes: length 71, the stream is key[0..71], again 72 times 'q'.
    EXPECT_TRUE(SameState(*Keyed(r), *Keyed(Bytes(65536 + 71, 'q'))));
    // 71 times 'q' as a password is followed by its zero byte, so it differs.
    EXPECT_FALSE(SameState(*Keyed(Bytes(71, 'q')), *Keyed(r)));
}

TEST(Blowfish, BulkEqualsOneBlockAtATime)
{
    auto bf = Keyed(B("bulk"));
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 8 * 70 + 7; ++n) lengths.push_back(n);
    for (std::size_t n : {4096u + 5, 65536u + 3, 1u << 20, (1u << 20) + 8 * 13 + 6}) lengths.push_back(n);
    for (std::size_t n : lengths) {
        const Bytes orig = RandomBytes(n, std::uint32_t(n));
        Bytes bulk = orig;
        bf->EncryptBuffer(bulk);
        const Bytes ref = OneByOne(*bf, orig, false);
        ASSERT_EQ(bulk, ref) << "length " << n;
        bf->DecryptBuffer(bulk);
        ASSERT_EQ(bulk, orig) << "length " << n;
        ASSERT_EQ(OneByOne(*bf, ref, true), orig);
    }
}

TEST(Blowfish, SubspansAtAnyOffset)
{
    // Unaligned buffers: the halves are assembled from bytes, never loaded as words.
    auto bf = Keyed(B("align"));
    const Bytes orig = RandomBytes(1000, 5);
    for (std::size_t off = 0; off < 8; ++off) {
        Bytes b = orig;
        std::span<std::uint8_t> sub(b.data() + off, 900);
        bf->EncryptBuffer(sub);
        Bytes ref = OneByOne(*bf, Bytes(orig.begin() + off, orig.begin() + off + 900), false);
        EXPECT_TRUE(std::equal(ref.begin(), ref.end(), sub.begin()));
        EXPECT_TRUE(std::equal(b.begin(), b.begin() + off, orig.begin()));
        EXPECT_TRUE(std::equal(b.begin() + off + 900, b.end(), orig.begin() + off + 900));
    }
}

TEST(Blowfish, DiffersFromPublishedBlowfish)
{
    // Published Blowfish, key 00 00 00 00 00 00 00 00, plaintext 0: 4EF997456198DD78.
    auto bf = Keyed(Bytes(8, 0));
    Bytes b(8, 0);
    bf->EncryptBuffer(b);
    EXPECT_NE(ToHex(b), "4ef997456198dd78");
}


// The worked example in the README ("The formats in brief"), which someone writing a reader
// of their own checks against: the bytes, and the halves they are read as and written from.
// (The independent vectors of data/cipher.tsv cover the same key with other blocks.)
TEST(Blowfish, ReadmeWorkedExample)
{
    struct Case {
        const char* plain;
        std::uint32_t left, right;        // the plain halves, bytes 0-3 and 4-7 little-endian
        std::uint32_t outLeft, outRight;  // the enciphered halves
        const char* cipher;
    };
    const Case cases[] = {
        {"0000000000000000", 0, 0, 0xE6ACE541, 0xF0E09EE1, "41e5ace6e19ee0f0"},
        {"0102030405060708", 0x04030201, 0x08070605, 0x0B1A408D, 0x31CF9ECC, "8d401a0bcc9ecf31"},
    };
    const auto bf = Keyed(B("a"));
    for (const Case& c : cases) {
        Bytes b = FromHex(c.plain);
        bf->EncryptBuffer(b);
        EXPECT_EQ(ToHex(b), c.cipher);
        std::uint32_t l = c.left, r = c.right;
        bf->EncryptBlock(l, r);
        EXPECT_EQ(l, c.outLeft) << c.plain;
        EXPECT_EQ(r, c.outRight) << c.plain;
    }
}
// Every loop (forced), with one thread and with several, over awkward lengths and offsets,
// against the plain one-block-at-a-time loop.
class BlowfishPaths : public ::testing::TestWithParam<std::tuple<detail::CipherPath, unsigned, int>> {
protected:
    void TearDown() override
    {
        detail::ForceCodePath(detail::Kernel::Cipher, detail::CipherPath::Auto);
        detail::ForceCipherThreads(0);
        detail::ForceCombinedTable(-1);
    }
};

TEST_P(BlowfishPaths, SameBytesAsThePlainLoop)
{
    const auto [path, threads, table] = GetParam();
    detail::ForceCombinedTable(table);
    if (!detail::CipherPathAvailable(path))
        GTEST_SKIP() << detail::CodePathName(path) << " not on this processor";
    auto bf = Keyed(B("every path"));
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 8 * 40 + 7; ++n) lengths.push_back(n);
    for (std::size_t blocks : {63u, 64u, 65u, 127u, 128u, 129u, 200u, 255u, 257u, 4097u, 131073u + 64})
        for (std::size_t r : {0u, 3u, 7u}) lengths.push_back(8 * blocks + r);
    const Bytes source = RandomBytes(lengths.back() + 16, 77);
    for (std::size_t n : lengths) {
        for (std::size_t off : {0u, 1u}) {
            if (off && n > 4000) continue;
            const Bytes orig(source.begin() + off, source.begin() + off + n);
            detail::ForceCodePath(detail::Kernel::Cipher, detail::CipherPath::Plain);
            detail::ForceCipherThreads(1);
            detail::ForceCombinedTable(0);
            Bytes ref = orig;
            bf->EncryptBuffer(ref);
            Bytes refDec = orig;
            bf->DecryptBuffer(refDec);
            detail::ForceCodePath(detail::Kernel::Cipher, path);
            detail::ForceCipherThreads(threads);
            detail::ForceCombinedTable(table);
            Bytes b = orig;
            bf->EncryptBuffer(b);
            ASSERT_EQ(b, ref) << detail::CodePathName(path) << " threads " << threads << " length " << n;
            bf->DecryptBuffer(b);
            ASSERT_EQ(b, orig);
            b = orig;
            bf->DecryptBuffer(b);
            ASSERT_EQ(b, refDec);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllLoops, BlowfishPaths,
    ::testing::Combine(::testing::Values(detail::CipherPath::Auto, detail::CipherPath::Plain, detail::CipherPath::Scalar,
                                         detail::CipherPath::Avx2, detail::CipherPath::Avx512),
                       ::testing::Values(0u, 1u, 3u), ::testing::Values(0, 1)),
    [](const auto& param) {
        const int table = std::get<2>(param.param);
        return std::string(detail::CodePathName(std::get<0>(param.param))) + "_threads" +
               std::to_string(std::get<1>(param.param)) + (table < 0 ? "_table_auto" : table ? "_table" : "_no_table");
    });

TEST(BlowfishPaths, CombinedTableFollowsTheKey)
{
    // The table is derived from the S-boxes: after a new SetKey it must be rebuilt.
    detail::ForceCombinedTable(1);
    TBlowfish bf;
    const Bytes data = RandomBytes(8 * 1000, 3);
    for (const char* pw : {"first", "second", "first"}) {
        bf.SetKey(B(pw));
        Bytes b = data;
        bf.EncryptBuffer(b);
        EXPECT_EQ(b, OneByOne(bf, data, false)) << pw;
    }
    detail::ForceCombinedTable(-1);
}

TEST(BlowfishPaths, AutoPicksAnAvailableLoop)
{
    EXPECT_TRUE(detail::CipherPathAvailable(detail::SelectedCipherPath()));
    EXPECT_NE(detail::SelectedCipherPath(), detail::CipherPath::Auto);
    EXPECT_EQ(detail::SelectedCipherPath(), detail::CipherPathFor(detail::ProcessorFeatures()));
}

TEST(BlowfishPaths, LoopChosenByWhatTheProcessorIs)
{
    using detail::CpuVendor;
    using P = detail::CipherPath;
    struct Case {
        CpuVendor vendor;
        unsigned signature;  // EAX of CPUID leaf 1
        bool avx2, avx512;
        P want;
        bool table;  // whether the loop it takes uses the combined table
    };
    // A measured line takes its row's loop where the system allows it, any other the widest;
    // the combined table where it was measured to pay, or was not measured.
    const Case cases[] = {
        {CpuVendor::Intel, 0x000A0671, true, true, P::Avx512, false},  // Rocket Lake Xeon, family 6 model 167
        {CpuVendor::Intel, 0x000A0671, true, false, P::Avx2, true},
        {CpuVendor::Amd, 0x00A10F11, true, true, P::Avx512, true},     // Zen 4 EPYC, family 25 model 17
        {CpuVendor::Amd, 0x00A10F11, true, false, P::Avx2, true},      // the same, AVX-512 off in the system
        {CpuVendor::Intel, 0x000A0671, false, false, P::Scalar, false},
        {CpuVendor::Amd, 0x00830F10, true, false, P::Avx2, true},      // Zen 2, not in the table
        {CpuVendor::Other, 0x00000000, true, true, P::Avx512, true},
    };
    for (const Case& c : cases) {
        detail::CpuFeatures cpu;
        cpu.vendor = c.vendor;
        detail::ReadSignature(c.signature, cpu);
        cpu.sse2 = true;
        cpu.avx2 = c.avx2;
        cpu.avx512f = cpu.avx512bw = c.avx512;
        EXPECT_EQ(detail::CipherPathFor(cpu), c.want) << std::hex << c.signature << c.avx2 << c.avx512;
        EXPECT_EQ(detail::CombinedTablePays(cpu, c.want), c.table) << std::hex << c.signature << c.avx2 << c.avx512;
    }
}

TEST(BlowfishPaths, ProcessorLineFromItsSignature)
{
    struct Case {
        unsigned signature, family, model;
    };
    const Case cases[] = {
        {0x000A0671, 6, 167},   // extended model counts for family 6
        {0x00A10F11, 25, 17},   // extended family and model for family 15 and above
        {0x00000F41, 15, 4},    // family 15 itself adds nothing
        {0x00000533, 5, 3},     // below 6 the extended fields are ignored
        {0x00F10543, 5, 4},
    };
    for (const Case& c : cases) {
        detail::CpuFeatures cpu;
        detail::ReadSignature(c.signature, cpu);
        EXPECT_EQ(cpu.family, c.family) << std::hex << c.signature;
        EXPECT_EQ(cpu.model, c.model) << std::hex << c.signature;
    }
}
