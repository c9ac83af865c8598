// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliHarness.h"

#include "crypto/armor.h"
#include "crypto/container.h"
#include "PackContainer.h"

namespace zelmarin::cli::test {
namespace {

struct RoundTripCase {
    const char* label;
    bool zlm;
    bool viaStandardStreams;  // encrypted to standard output, decrypted from standard input
};

class RoundTrip : public CliTest, public ::testing::WithParamInterface<RoundTripCase> {};

std::string binarySample(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7) ^ (i >> 8));  // every byte value, zeros included
    return bytes;
}

TEST_P(RoundTrip, TextAndAttachmentsComeBackUnchanged)
{
    const RoundTripCase& c = GetParam();
    const std::string binary = binarySample(70001);
    write("message.txt", "Grüße aus Köln — 日本語\nzweite Zeile\r\nend\n");
    write("in/data.bin", binary);
    write("in/empty.txt", "");
    write("in/Ünï 名前.txt", "x");
    const std::string encrypted = c.zlm ? "message.ZLM" : "message.asc";

    std::vector<std::string> args = {"encrypt", "--message", "message.txt", "--attach", "in/data.bin",
                                     "--attach", "in/empty.txt", "--attach", "in/Ünï 名前.txt"};
    if (!c.viaStandardStreams)
        args.insert(args.end(), {"--output", encrypted});
    if (c.zlm)
        args.push_back("--zlm");
    const CliResult encrypt = run(args);
    ASSERT_EQ(encrypt.status, 0) << encrypt.err;
    // Standard output carries the bytes untranslated (no CR added before LF on Windows).
    if (c.viaStandardStreams)
        write(encrypted, encrypt.out);
    else
        EXPECT_EQ(encrypt.out, "");
    EXPECT_NE(encrypt.err.find("empty.txt"), std::string::npos) << "the left-out empty file is mentioned";
    if (!c.zlm) {
        EXPECT_TRUE(read(work() / encrypted).starts_with(TArmorBuffer::kHeader));
    }

    folder("out");
    args = {"decrypt", "--output-dir", "out"};
    if (c.viaStandardStreams && c.zlm)
        args.push_back("--zlm");
    args.push_back(c.viaStandardStreams ? "-" : encrypted);
    const auto standardInput = c.viaStandardStreams ? std::optional(work() / encrypted) : std::nullopt;
    const CliResult decrypt = run(args, std::string(kPassword), standardInput);
    ASSERT_EQ(decrypt.status, 0) << decrypt.err;
    EXPECT_EQ(decrypt.out, withLineBreaks("Grüße aus Köln — 日本語\nzweite Zeile\nend\n"));
    EXPECT_EQ(listFiles(work() / "out"), (std::set<std::string>{"data.bin", "Ünï 名前.txt"}));
    EXPECT_EQ(read(work() / "out/data.bin"), binary);
    EXPECT_EQ(read(work() / utf8Path("out/Ünï 名前.txt")), "x");
    EXPECT_NE(decrypt.err.find("data.bin' (70001 bytes)"), std::string::npos) << decrypt.err;
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip,
                         ::testing::Values(RoundTripCase{"ArmorFile", false, false},
                                           RoundTripCase{"ArmorStandardStreams", false, true},
                                           RoundTripCase{"ZlmFile", true, false},
                                           RoundTripCase{"ZlmStandardStreams", true, true}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& param) {
                             return std::string(param.param.label);
                         });

TEST_F(CliTest, EncryptedFileHoldsWindowsCodePageTextWithCrLf)
{
    // Another copy of the program on Windows reads these bytes: the password, the text and the
    // names must be Windows-1252 whenever they can be, and line breaks CR LF.
    write("m.txt", "Grüße\nà bientôt\n");
    write("café.txt", "abc");
    const CliResult encrypt =
        run({"encrypt", "--zlm", "--message", "m.txt", "--attach", "café.txt", "--output", "m.zlm"}, "pässwört");
    ASSERT_EQ(encrypt.status, 0) << encrypt.err;

    const auto data = decipher(bytesOf(read(work() / "m.zlm")), "p\xE4ssw\xF6rt");
    const UnpackResult unpacked = UnpackContainer(data);
    ASSERT_TRUE(unpacked.checksumOk);
    ASSERT_EQ(unpacked.records.size(), 2u);
    EXPECT_EQ(unpacked.records[0].kind, UnpackedRecord::Kind::Text);
    EXPECT_EQ(textOf({unpacked.records[0].bytes.begin(), unpacked.records[0].bytes.end()}),
              "Gr\xFC\xDF" "e\r\n\xE0 bient\xF4t\r\n");
    EXPECT_EQ(unpacked.records[1].name, "caf\xE9.txt");
    EXPECT_EQ(textOf({unpacked.records[1].bytes.begin(), unpacked.records[1].bytes.end()}), "abc");
}

TEST_F(CliTest, WindowsCodePageMessageDecryptsToUtf8)
{
    const ContainerFile file{"r\xE9sum\xE9.txt", bytesOf("cv")};
    write("in.zlm", textOf(encipher(PackContainer(bytesOf("na\xEFve\r\nline"), std::span(&file, 1)))));
    folder("out");
    const CliResult result = run({"decrypt", "--output-dir", "out", "in.zlm"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, withLineBreaks("naïve\nline"));
    EXPECT_EQ(read(work() / utf8Path("out/résumé.txt")), "cv");
}

TEST_F(CliTest, QuotedArmorInsideAnEmailDecrypts)
{
    write("m.txt", "hello");
    const CliResult encrypt = run({"encrypt", "--message", "m.txt"});
    ASSERT_EQ(encrypt.status, 0) << encrypt.err;
    std::string mail = "From: someone\n\nSee below.\n\n> ";
    for (char ch : encrypt.out) {
        mail += ch;
        if (ch == '\n')
            mail += "> ";
    }
    mail += "\n\n-- \nA SIGNATURE 2024\n";
    write("mail.txt", mail);
    const CliResult decrypt = run({"decrypt", "mail.txt"});
    ASSERT_EQ(decrypt.status, 0) << decrypt.err;
    EXPECT_EQ(decrypt.out, "hello");
}

TEST_F(CliTest, EmptyMessageWithoutAttachmentsRoundTrips)
{
    const CliResult encrypt = run({"encrypt", "--zlm", "--output", "e.zlm"});
    ASSERT_EQ(encrypt.status, 0) << encrypt.err;
    EXPECT_EQ(std::filesystem::file_size(work() / "e.zlm"), kEmptyContainerSize);
    const CliResult decrypt = run({"decrypt", "e.zlm"});
    EXPECT_EQ(decrypt.status, 0) << decrypt.err;
    EXPECT_EQ(decrypt.out, "");
}

struct PasswordCase {
    const char* fileContent;
    std::optional<std::string> environmentAtEncrypt;
    const char* decryptPassword;
    int expectedStatus;
};

TEST_F(CliTest, PasswordFileLosesExactlyOneTrailingLineBreakAndWinsOverTheEnvironment)
{
    const PasswordCase cases[] = {
        {"secret\r\n", std::nullopt, "secret", 0},
        {"secret\n", "other", "secret", 0},
        {"secret", std::nullopt, "secret", 0},
        {"secret\n\n", std::nullopt, "secret\n", 0},
        {"secret\n\n", std::nullopt, "secret", 2},
        {"\n", std::nullopt, "", 0},
    };
    write("m.txt", "text");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "password file " << testing::PrintToString(std::string(c.fileContent)));
        write("pw", c.fileContent);
        const CliResult encrypt = run({"encrypt", "--password-file", "pw", "--message", "m.txt", "--output", "m.asc"},
                                      c.environmentAtEncrypt);
        ASSERT_EQ(encrypt.status, 0) << encrypt.err;
        const CliResult decrypt = run({"decrypt", "m.asc"}, c.decryptPassword);
        EXPECT_EQ(decrypt.status, c.expectedStatus) << decrypt.err;
    }
}

TEST_F(CliTest, WithoutPasswordOrTerminalItStopsWithAClearError)
{
    write("m.zlm", "not really encrypted, but a password is needed first");
    for (const auto& args : {std::vector<std::string>{"encrypt"}, std::vector<std::string>{"decrypt", "m.zlm"}}) {
        const CliResult result = run(args, std::nullopt);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("ZELMARIN_PASSWORD"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

} // namespace
} // namespace zelmarin::cli::test
