// SPDX-License-Identifier: GPL-3.0-or-later
// Known-answer vectors produced by an independent implementation of the cipher, the armor
// and the container (written from the format description alone, outside this repository). Each test checks that our
// output is byte-identical and that we read the other implementation's output.
#include "crypto/armor.h"
#include "crypto/blowfish.h"
#include "crypto/container.h"
#include "PackContainer.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace zelmarin;
using namespace zelmarin::test;

namespace {

// A files column is a comma-separated list of "NAMEHEX=DATAHEX" pairs, with "-" meaning no files.
// The name also goes through `FromHex`, so a name may hold any bytes.
std::vector<ContainerFile> ParseFiles(const std::string& field)
{
    std::vector<ContainerFile> files;
    if (field == "-")
        return files;
    for (const auto& part : Split(field, ',')) {
        const auto eq = part.find('=');
        const Bytes name = FromHex(part.substr(0, eq));
        // Both halves go through `FromHex`, so "HEX*COUNT" and "-" (an empty file) work for names
        // and for contents.
        files.push_back({S(name), FromHex(part.substr(eq + 1))});
    }
    return files;
}

// Each word becomes eight lowercase hex digits, most significant first, whatever the host byte
// order. For example, 1 gives "00000001". An empty span gives "", not "-".
std::string WordsHex(std::span<const std::uint32_t> words)
{
    std::string s;
    char buf[9];
    for (auto w : words) {
        std::snprintf(buf, sizeof buf, "%08x", w);
        s += buf;
    }
    return s;
}

} // namespace

TEST(Vectors, Cipher)
{
    // Each row holds a password, a plaintext and a ciphertext, all in hex.
    const auto rows = ReadTsv("cipher.tsv");
    ASSERT_GT(rows.size(), 100u);
    TBlowfish bf;
    // "?" is not valid hex, so it never equals a password column and the first row always sets a
    // key.
    std::string lastPassword = "?";
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        // Rows with the same password in a row reuse one key schedule. A change of password sets a
        // new key, so rows may come in any order.
        if (row[0] != lastPassword) {
            bf.SetKey(FromHex(row[0]));
            lastPassword = row[0];
        }
        const Bytes plain = FromHex(row[1]), cipher = FromHex(row[2]);
        Bytes b = plain;
        bf.EncryptBuffer(b);
        // The comparison is done as hex so a failure prints readable bytes. The password is cut to
        // 40 chars in the message.
        ASSERT_EQ(ToHex(b), row[2]) << "password " << row[0].substr(0, 40) << " length " << plain.size();
        // Decryption starts from the given ciphertext, not from our own output, so reading their
        // data is checked on its own.
        b = cipher;
        bf.DecryptBuffer(b);
        ASSERT_EQ(b, plain);
    }
}

TEST(Vectors, KeySchedule)
{
    const auto rows = ReadTsv("keyschedule.tsv");
    ASSERT_GE(rows.size(), 5u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        // A fresh object per row means no table state from an earlier key can reach the compared
        // tables.
        TBlowfish bf;
        bf.SetKey(FromHex(row[0]));
        // The P-array and then the S-boxes are each compared as one string of eight-digit words.
        EXPECT_EQ(WordsHex(bf.PArray()), row[1]) << row[0].substr(0, 40);
        EXPECT_EQ(WordsHex(bf.SBoxes()), row[2]) << row[0].substr(0, 40);
    }
}

TEST(Vectors, Armor)
{
    const auto rows = ReadTsv("armor.tsv");
    ASSERT_GE(rows.size(), 10u);
    for (const auto& row : rows) {
        // The armored text column is itself hex, so it can hold tabs, CR and LF without breaking
        // the TSV.
        const Bytes data = FromHex(row[0]);
        const std::string text = S(FromHex(row[1]));
        // `Encode` is called on the class, while `Decode` is called on an instance whose `Data()`
        // is inspected elsewhere.
        EXPECT_EQ(TArmorBuffer::Encode(data), text) << row[0];
        TArmorBuffer armor;
        auto got = armor.Decode(text);
        EXPECT_EQ(Bytes(got.begin(), got.end()), data);
    }
}

TEST(Vectors, Decode)
{
    const auto rows = ReadTsv("decode.tsv");
    ASSERT_GE(rows.size(), 50u);
    for (const auto& row : rows) {
        TArmorBuffer armor;
        // This snapshots `Data()` before decoding, so a rejected input can be shown to leave it
        // untouched.
        const Bytes before(armor.Data().begin(), armor.Data().end());
        auto got = armor.Decode(S(FromHex(row[0])));
        // "!" marks input that must be rejected: the result is empty and `Data()` is unchanged.
        // Other rows give the expected payload as hex, with "-" for an empty one.
        if (row[1] == "!") {
            EXPECT_TRUE(got.empty()) << row[0];
            EXPECT_EQ(Bytes(armor.Data().begin(), armor.Data().end()), before);
        } else {
            EXPECT_EQ(ToHex(got), row[1]) << row[0];
        }
    }
}

TEST(Vectors, Container)
{
    const auto rows = ReadTsv("container.tsv");
    ASSERT_GE(rows.size(), 8u);
    for (const auto& row : rows) {
        const Bytes text = FromHex(row[0]);
        const auto files = ParseFiles(row[1]);
        const Bytes filler = FromHex(row[2]);
        // The callback gets the span meant for filler and copies the row's fixed bytes into its
        // start, which makes the output reproducible. The filler must be no longer than the span.
        const Bytes c = PackContainer(text, files, [&](std::span<std::uint8_t> out) {
            std::copy(filler.begin(), filler.end(), out.begin());
        });
        EXPECT_EQ(ToHex(c), row[3]);
        // ... and we read theirs.
        const Bytes theirs = FromHex(row[3]);
        const auto r = UnpackContainer(theirs);
        EXPECT_TRUE(r.checksumOk);
        EXPECT_TRUE(r.reachedEnd);
        // `i` walks the records. The text record comes first only when the text is non-empty, and
        // then there is one record per non-empty file.
        std::size_t i = 0;
        if (!text.empty()) {
            ASSERT_GE(r.records.size(), 1u);
            EXPECT_EQ(Bytes(r.records[0].bytes.begin(), r.records[0].bytes.end()), text);
            i = 1;
        }
        for (const auto& f : files) {
            // Empty files are expected to produce no record, so they are skipped when matching.
            if (f.bytes.empty())
                continue;
            ASSERT_LT(i, r.records.size());
            EXPECT_EQ(r.records[i].name, f.name);
            EXPECT_EQ(Bytes(r.records[i].bytes.begin(), r.records[i].bytes.end()), f.bytes);
            ++i;
        }
        // This fails if the reader produced any records beyond those expected.
        EXPECT_EQ(i, r.records.size());
    }
}

TEST(Vectors, Unpack)
{
    const auto rows = ReadTsv("unpack.tsv");
    ASSERT_GE(rows.size(), 60u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 4u);
        const Bytes data = FromHex(row[0]);
        const auto r = UnpackContainer(data);
        // The columns are container hex, then "1" for `checksumOk`, then "1" for `reachedEnd`,
        // then the expected records; anything other than "1" means false.
        EXPECT_EQ(r.checksumOk, row[1] == "1") << row[0];
        EXPECT_EQ(r.reachedEnd, row[2] == "1") << row[0];
        std::vector<std::string> got;
        for (const auto& rec : r.records) {
            // Each record is rendered as "T:hex" or "F:namehex=datahex" to match the fourth
            // column. Empty bytes show as "-".
            if (rec.kind == UnpackedRecord::Kind::Text)
                got.push_back("T:" + ToHex(rec.bytes));
            else
                got.push_back("F:" + ToHex(B(rec.name)) + "=" + ToHex(rec.bytes));
        }
        // Splitting "-" would give {"-"}, so it is mapped to no records explicitly.
        const std::vector<std::string> want = row[3] == "-" ? std::vector<std::string>{} : Split(row[3], ',');
        EXPECT_EQ(got, want) << row[0];
    }
}

TEST(Vectors, WholeMessage)
{
    const auto rows = ReadTsv("message.tsv");
    ASSERT_GE(rows.size(), 8u);
    for (const auto& row : rows) {
        const Bytes password = FromHex(row[0]);
        const Bytes text = FromHex(row[1]);
        const auto files = ParseFiles(row[2]);
        const Bytes filler = FromHex(row[3]);
        const std::string armored = S(FromHex(row[4]));
        // Encrypt to text, as the encrypt command does.
        TBlowfish bf;
        // The order is key, pack, encrypt in place, then armor, and the final text must equal
        // theirs exactly.
        bf.SetKey(password);
        Bytes c = PackContainer(text, files, [&](std::span<std::uint8_t> out) {
            std::copy(filler.begin(), filler.end(), out.begin());
        });
        bf.EncryptBuffer(c);
        EXPECT_EQ(TArmorBuffer::Encode(c), armored);
        // Decrypt theirs.
        TBlowfish other;
        other.SetKey(password);
        // Decryption uses a separate object, so it cannot lean on state left by the encrypting
        // one.
        TArmorBuffer armor;
        auto bytes = armor.Decode(armored);
        other.DecryptBuffer(bytes);
        const auto r = UnpackContainer(bytes);
        EXPECT_TRUE(r.checksumOk);
        EXPECT_TRUE(r.reachedEnd);
        // A wrong password fails the check.
        TBlowfish wrong;
        // An empty password is first replaced by "!" so there is a byte to flip. XOR with 0x20
        // then changes one bit of the first byte.
        Bytes wrongPassword = password.empty() ? B("!") : password;
        wrongPassword[0] ^= 0x20;
        wrong.SetKey(wrongPassword);
        // The text is decoded again because `bytes` was already decrypted in place.
        auto again = armor.Decode(armored);
        wrong.DecryptBuffer(again);
        EXPECT_FALSE(UnpackContainer(again).checksumOk);
    }
}
