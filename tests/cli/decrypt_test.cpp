#include "CliHarness.h"

#include "cli/AttachmentPlan.h"
#include "cli/CliError.h"

#include "crypto/armor.h"
#include "crypto/container.h"

#include <sys/stat.h>

#include <cstring>

namespace zelmarin::cli::test {
namespace {

struct RawRecord {
    std::uint8_t tag;
    std::string name;   // file records only
    std::string bytes;  // the text, or the file's bytes
};

// A container laid out by hand, for what the writer never makes: empty or hostile names,
// several text records. Zero filler, correct checksum.
std::vector<std::uint8_t> rawContainer(const std::vector<RawRecord>& records)
{
    std::vector<std::uint8_t> c(4, 0);
    for (const RawRecord& r : records) {
        c.push_back(r.tag);
        if (r.tag == kFileTag) {
            c.insert(c.end(), r.name.begin(), r.name.end());
            c.push_back(0);
            const auto size = static_cast<std::uint32_t>(r.bytes.size());
            for (int shift = 0; shift < 32; shift += 8)
                c.push_back(static_cast<std::uint8_t>(size >> shift));
            c.insert(c.end(), r.bytes.begin(), r.bytes.end());
        } else {
            c.insert(c.end(), r.bytes.begin(), r.bytes.end());
            c.push_back(0);
        }
    }
    c.resize(c.size() + kFillerSize, 0);
    const std::uint32_t sum = ContainerChecksum(std::span(c).subspan(4));
    for (int i = 0; i < 4; ++i)
        c[std::size_t(i)] = static_cast<std::uint8_t>(sum >> (8 * i));
    return c;
}

class Decrypt : public CliTest {
protected:
    // Writes the enciphered container as in.zlm and decrypts it into out/.
    CliResult decryptContainer(const std::vector<std::uint8_t>& container, std::vector<std::string> extra = {})
    {
        write("in.zlm", textOf(encipher(container)));
        folder("out");
        std::vector<std::string> args = {"decrypt", "--output-dir", "out"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("in.zlm");
        return run(args);
    }
    std::set<std::string> outFiles() { return listFiles(work() / "out"); }
};

TEST_F(Decrypt, WrongPasswordExitsTwoAndWritesNothing)
{
    write("m.txt", "secret text");
    write("a.bin", "attachment");
    ASSERT_EQ(run({"encrypt", "--message", "m.txt", "--attach", "a.bin", "--output", "m.asc"}).status, 0);
    folder("out");
    const CliResult result = run({"decrypt", "--output-dir", "out", "m.asc"}, "wrong");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("Password incorrect or message corrupt!"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(outFiles().empty());
}

TEST_F(Decrypt, SalvageRecoversTheRecordsBeforeTheDamage)
{
    // "hello" and a.txt fill bytes 4..63, so b.txt's record starts a block of its own (64..71).
    const std::string a(42, 'a');
    auto container = rawContainer({{kTextTag, "", "hello"}, {kFileTag, "a.txt", a}, {kFileTag, "b.txt", "bbbb"}});
    ASSERT_EQ(container[64], kFileTag);
    auto enciphered = encipher(container);
    enciphered[64] ^= 0x55;
    const auto damaged = decipher(enciphered);
    ASSERT_NE(damaged[64], kTextTag);  // the garbled tag ends the walk (fixed data: checked once here)
    ASSERT_NE(damaged[64], kFileTag);
    write("in.zlm", textOf(enciphered));
    folder("out");

    const CliResult refused = run({"decrypt", "--output-dir", "out", "in.zlm"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(outFiles().empty());

    const CliResult salvaged = run({"decrypt", "--salvage", "--output-dir", "out", "in.zlm"});
    EXPECT_EQ(salvaged.status, 0) << salvaged.err;
    EXPECT_NE(salvaged.err.find("Password incorrect or message corrupt!"), std::string::npos) << salvaged.err;
    EXPECT_EQ(salvaged.out, "hello");
    EXPECT_EQ(outFiles(), std::set<std::string>{"a.txt"});
    EXPECT_EQ(read(work() / "out/a.txt"), a);
}

TEST_F(Decrypt, SalvageWithTheWrongPasswordRecoversNothingAndSaysSo)
{
    const auto container = rawContainer({{kTextTag, "", "hello"}, {kFileTag, "a.txt", "aaaa"}});
    const auto wrong = decipher(encipher(container), "wrong");
    ASSERT_NE(wrong[4], kTextTag);  // fixed data: the first tag is garbage, checked once here
    ASSERT_NE(wrong[4], kFileTag);
    write("in.zlm", textOf(encipher(container)));
    folder("out");
    const CliResult result = run({"decrypt", "--salvage", "--output-dir", "out", "in.zlm"}, "wrong");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(outFiles().empty());
}

TEST_F(Decrypt, DamagedInputIsAChecksumFailure)
{
    write("m.txt", "a message long enough to span several blocks of the cipher");
    ASSERT_EQ(run({"encrypt", "--message", "m.txt", "--output", "m.asc"}).status, 0);
    ASSERT_EQ(run({"encrypt", "--zlm", "--message", "m.txt", "--output", "m.zlm"}).status, 0);
    const std::string armored = read(work() / "m.asc");
    const std::string zlm = read(work() / "m.zlm");
    const std::size_t digit = TArmorBuffer::kHeader.size() + 10;
    ASSERT_NE(std::string("0123456789ABCDEF").find(armored[digit]), std::string::npos);

    std::string dropped = armored;
    dropped.erase(digit, 1);
    std::string changed = armored;
    changed[digit] = changed[digit] == '0' ? '1' : '0';
    std::string flipped = zlm;
    flipped[9] ^= 0x01;
    const struct {
        const char* label;
        const char* file;
        std::string content;
    } cases[] = {
        {"armor, one digit dropped", "d.asc", dropped},
        {"armor, one digit changed", "d.asc", changed},
        {"armor, only two bytes", "d.asc", "ABCD"},
        {"zlm, one bit flipped", "d.zlm", flipped},
        {"zlm, last block cut off", "d.zlm", zlm.substr(0, zlm.size() - 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        write(c.file, c.content);
        const CliResult result = run({"decrypt", c.file});
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find("Password incorrect or message corrupt!"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(Decrypt, InputWithoutAMessageIsAnError)
{
    const struct {
        const char* label;
        const char* file;
        std::string content;
        const char* error;
    } cases[] = {
        {"empty text", "e.asc", "", "No encrypted message found"},
        {"plain prose", "e.asc", "hello there, see you at noon", "No encrypted message found"},
        {"one digit", "e.asc", "A", "No encrypted message found"},
        {"banners around nothing", "e.asc", TArmorBuffer::Encode({}), "No encrypted message found"},
        {"empty encrypted file", "e.zlm", "", "nothing to decrypt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        write(c.file, c.content);
        const CliResult result = run({"decrypt", c.file});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(Decrypt, HostileNamesNeverLeaveTheOutputFolder)
{
    const std::string absolute = (work().parent_path() / "absolute.txt").string();
    const std::vector<std::pair<std::string, std::string>> names = {
        {"../up.txt", "up.txt"},
        {"../../up2.txt", "up2.txt"},
        {absolute, "absolute.txt"},
        {"..\\win.txt", "win.txt"},
        {"C:\\Windows\\drive.txt", "drive.txt"},
        {"sub/dir/deep.txt", "deep.txt"},
        {"..", "attachment"},
        {".", "attachment (2)"},
        {"", "attachment (3)"},
        {"a:b", "b"},
        {"con\x01trol\x1B[31m", "con_trol_[31m"},
        {"bell\x9D]0;title\x07", "bell_]0;title_"},  // 0x9D is the C1 control OSC in Windows-1252
    };
    std::vector<RawRecord> records;
    std::set<std::string> expected;
    for (std::size_t i = 0; i < names.size(); ++i) {
        records.push_back({kFileTag, names[i].first, "content " + std::to_string(i)});
        expected.insert(names[i].second);
    }

    const CliResult result = decryptContainer(rawContainer(records));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(outFiles(), expected);
    std::set<std::string> everything{"stderr", "stdout", "work/in.zlm"};
    for (const auto& name : expected)
        everything.insert("work/out/" + name);
    EXPECT_EQ(listFiles(work().parent_path()), everything);
    EXPECT_EQ(read(work() / "out/up.txt"), "content 0");
    EXPECT_EQ(result.err.find('\x1B'), std::string::npos) << "no terminal escapes on standard error";
    EXPECT_EQ(result.err.find("\xC2\x9D"), std::string::npos);
}

TEST_F(Decrypt, ExistingFilesAreKeptUnlessForced)
{
    write("out/a.txt", "old");
    const auto container = rawContainer({{kTextTag, "", "note"}, {kFileTag, "b.txt", "new b"}, {kFileTag, "a.txt", "new a"}});

    const CliResult refused = decryptContainer(container);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("a.txt' already exists"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--force"), std::string::npos);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(outFiles(), std::set<std::string>{"a.txt"}) << "b.txt is not written either, nor a temporary file";
    EXPECT_EQ(read(work() / "out/a.txt"), "old");

    const CliResult forced = decryptContainer(container, {"--force"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.out, "note");
    EXPECT_EQ(outFiles(), (std::set<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(read(work() / "out/a.txt"), "new a");
}

TEST_F(Decrypt, ForceReplacesALinkWithoutWritingThroughIt)
{
    const fs::path outside = write("outside.txt", "keep");
    folder("out");
    fs::create_symlink(outside, work() / "out/link.txt");
    const auto container = rawContainer({{kFileTag, "link.txt", "replaced"}});

    EXPECT_EQ(decryptContainer(container).status, 1);
    const CliResult forced = decryptContainer(container, {"--force"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(read(outside), "keep");
    EXPECT_FALSE(fs::is_symlink(work() / "out/link.txt"));
    EXPECT_EQ(read(work() / "out/link.txt"), "replaced");
}

TEST_F(Decrypt, ForceNeverReplacesAFolderOrAPipe)
{
    folder("out/dir");
    ASSERT_EQ(::mkfifo((work() / "out/pipe").c_str(), 0600), 0);
    const CliResult result =
        decryptContainer(rawContainer({{kFileTag, "dir", "x"}, {kFileTag, "pipe", "y"}}), {"--force"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("not a regular file"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_directory(work() / "out/dir"));
    EXPECT_TRUE(fs::is_fifo(work() / "out/pipe"));
}

TEST_F(Decrypt, FailedWriteLeavesTheFolderAsItWas)
{
    write("out/big.bin", "old");
    const auto container = rawContainer({{kFileTag, "small.txt", "fits"}, {kFileTag, "big.bin", std::string(20000, 'b')}});
    write("in.zlm", textOf(encipher(container)));
    limitFileSize(10000);
    const CliResult result = run({"decrypt", "--force", "--output-dir", "out", "in.zlm"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("big.bin"), std::string::npos) << result.err;
    EXPECT_EQ(outFiles(), std::set<std::string>{"big.bin"}) << "neither small.txt nor a partial file is there";
    EXPECT_EQ(read(work() / "out/big.bin"), "old");
}

TEST_F(Decrypt, SameNameTwiceInOneMessageGetsANumberInsteadOfOverwriting)
{
    const auto container = rawContainer({{kFileTag, "a.txt", "one"},
                                         {kFileTag, "A.TXT", "two"},
                                         {kFileTag, "a (2).txt", "three"},
                                         {kFileTag, "a.txt", "four"}});
    const CliResult result = decryptContainer(container);
    ASSERT_EQ(result.status, 0) << result.err;
    // A name the message itself holds is never given to another attachment.
    EXPECT_EQ(outFiles(), (std::set<std::string>{"a.txt", "A (3).TXT", "a (2).txt", "a (4).txt"}));
    EXPECT_EQ(read(work() / "out/a.txt"), "one");
    EXPECT_EQ(read(work() / "out/A (3).TXT"), "two");
    EXPECT_EQ(read(work() / "out/a (2).txt"), "three");
    EXPECT_EQ(read(work() / "out/a (4).txt"), "four");
    EXPECT_NE(result.err.find("renamed"), std::string::npos) << result.err;
}

TEST_F(Decrypt, MoreAttachmentsThanTheLimitAreRefusedOrSalvaged)
{
    // Empty records of one name, 7 bytes each: the cheapest message that asks for many files.
    std::vector<RawRecord> records(kMaxAttachments + 1, RawRecord{kFileTag, "a", ""});
    records.push_back({kTextTag, "", "after"});
    const auto container = rawContainer(records);

    const CliResult refused = decryptContainer(container);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("more than " + std::to_string(kMaxAttachments) + " attachments"), std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(outFiles().empty());

    const CliResult salvaged = decryptContainer(container, {"--salvage"});
    ASSERT_EQ(salvaged.status, 0) << salvaged.err;
    EXPECT_EQ(salvaged.out, "") << "the walk ends at the limit";
    const std::set<std::string> written = outFiles();
    EXPECT_EQ(written.size(), kMaxAttachments);
    EXPECT_TRUE(written.contains("a"));
    EXPECT_TRUE(written.contains("a (" + std::to_string(kMaxAttachments) + ")"));
    EXPECT_FALSE(written.contains("a (" + std::to_string(kMaxAttachments + 1) + ")"));
}

TEST_F(Decrypt, ManyCopiesOfANameAreNumberedInOrder)
{
    std::vector<RawRecord> records;
    for (int i = 0; i < 300; ++i)
        records.push_back({kFileTag, i % 2 ? "B.txt" : "b.txt", std::to_string(i)});
    records.push_back({kFileTag, "b (150).txt", "own"});
    const CliResult result = decryptContainer(rawContainer(records));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(outFiles().size(), 301u);
    EXPECT_EQ(read(work() / "out/b.txt"), "0");
    EXPECT_EQ(read(work() / "out/B (2).txt"), "1");
    EXPECT_EQ(read(work() / "out/b (149).txt"), "148");
    EXPECT_EQ(read(work() / "out/b (150).txt"), "own") << "a name the message holds is skipped";
    EXPECT_EQ(read(work() / "out/B (151).txt"), "149");
    EXPECT_EQ(read(work() / "out/B (301).txt"), "299");
}

TEST_F(Decrypt, ForceReplacesOnlyWhatWasThereWhenPlanned)
{
    const fs::path out = folder("out");
    const std::string bytes = "from the message";
    const UnpackedRecord record{UnpackedRecord::Kind::File, "a",
                                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())};
    const auto plan = planAttachments({&record}, out, true);
    ASSERT_EQ(plan.size(), 1u);
    // Created between planning and writing, as by another program or by a second attachment
    // whose name the file system folds onto this one.
    write("out/a", "created in between");
    try {
        writeAttachments(plan);
        ADD_FAILURE() << "the file created in between was replaced";
    } catch (const CliError& error) {
        EXPECT_NE(std::string(error.what()).find("already exists"), std::string::npos) << error.what();
    }
    EXPECT_EQ(read(out / "a"), "created in between");
    EXPECT_EQ(outFiles(), std::set<std::string>{"a"}) << "no temporary file is left";
}

TEST_F(Decrypt, LaterTextRecordReplacesAnEarlierOne)
{
    const auto container =
        rawContainer({{kTextTag, "", "first"}, {kFileTag, "f.txt", "file"}, {kTextTag, "", "second\r\nline"}});
    const CliResult result = decryptContainer(container);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "second\nline");
    EXPECT_EQ(outFiles(), std::set<std::string>{"f.txt"});
}

TEST_F(Decrypt, MissingOutputFolderIsAnError)
{
    write("in.zlm", textOf(encipher(rawContainer({{kFileTag, "f.txt", "file"}}))));
    const CliResult result = run({"decrypt", "--output-dir", "no/such/folder", "in.zlm"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no/such/folder"), std::string::npos) << result.err;
}

} // namespace
} // namespace zelmarin::cli::test
