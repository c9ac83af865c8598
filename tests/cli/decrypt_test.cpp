// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliHarness.h"

#include "cli/AttachmentSpool.h"
#include "cli/CliError.h"

#include "crypto/armor.h"
#include "crypto/container.h"
#include "PackContainer.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

namespace zelmarin::cli::test {
namespace {

// One record of a hand-built container. rawContainer lays it out by its tag: a kFileTag record
// carries a name and bytes, and any other tag is laid out as text.
struct RawRecord {
    std::uint8_t tag;
    // Written as it stands, followed by one zero byte. It is ignored for any tag other than
    // kFileTag, so text records leave it empty.
    std::string name;   // file records only
    // In a file record, a four-byte size comes before these bytes. In a text record, a single zero
    // byte comes after them.
    std::string bytes;  // the text, or the file's bytes
};

// A container laid out by hand, for what the writer never makes: empty or hostile names,
// several text records. Zero filler, correct checksum.
std::vector<std::uint8_t> rawContainer(const std::vector<RawRecord>& records)
{
    // Four leading zero bytes come before the first tag, so record offsets in these tests count
    // from 4. For example, wrong[4] is the first tag.
    std::vector<std::uint8_t> c(4, 0);
    for (const RawRecord& r : records) {
        c.push_back(r.tag);
        // File record layout: tag, name, zero byte, size, bytes. The name "a.txt" with 42 bytes
        // takes 1 + 5 + 1 + 4 + 42 = 53 bytes.
        if (r.tag == kFileTag) {
            c.insert(c.end(), r.name.begin(), r.name.end());
            c.push_back(0);
            // The size is taken as 32 bits, matching the four bytes written for it.
            const auto size = static_cast<std::uint32_t>(r.bytes.size());
            // Shifts of 0, 8, 16 and 24 write the size least significant byte first. A size of
            // 4096 becomes 00 10 00 00.
            for (int shift = 0; shift < 32; shift += 8)
                c.push_back(static_cast<std::uint8_t>(size >> shift));
            c.insert(c.end(), r.bytes.begin(), r.bytes.end());
        } else {
            // Text record: tag, text, zero byte. "hello" takes 1 + 5 + 1 = 7 bytes.
            c.insert(c.end(), r.bytes.begin(), r.bytes.end());
            c.push_back(0);
        }
    }
    // kFillerSize zero bytes follow the last record. Tests that need other filler strip and re-add
    // it themselves.
    c.resize(c.size() + kFillerSize, 0);
    // The checksum is stored last, over the finished buffer. Any later change to the bytes needs
    // another StoreChecksum call, as the broken-records test makes.
    StoreChecksum(c);
    return c;
}

// Each test builds on CliTest's write, folder, read, work and run helpers. It drives the command
// line through run and checks the exit status, standard output, standard error and the files left
// in out/.
class Decrypt : public CliTest {
protected:
    // Writes the enciphered container as in.zlm and decrypts it into out/.
    CliResult decryptContainer(const std::vector<std::uint8_t>& container, std::vector<std::string> extra = {})
    {
        // The container is enciphered and turned to text by textOf before the command line reads
        // it as in.zlm.
        write("in.zlm", textOf(encipher(container)));
        // out/ is made first, so --output-dir names a folder that already exists.
        folder("out");
        std::vector<std::string> args = {"decrypt", "--output-dir", "out"};
        // Extra options go before the input name, which is always the last argument.
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("in.zlm");
        return run(args);
    }
    // A set of names, so the checks do not depend on the order in which files are listed.
    std::set<std::string> outFiles() { return listFiles(work() / "out"); }
    // Writes the enciphered message as in.zlm and decrypts it into a fresh out/: refused with
    // nothing written, then with --salvage (that run is returned).
    CliResult refusedThenSalvaged(const std::vector<std::uint8_t>& enciphered)
    {
        write("in.zlm", textOf(enciphered));
        // out/ is removed and made again, so each case of a loop starts empty. The "nothing
        // written" check after the refusal depends on this.
        fs::remove_all(work() / "out");
        folder("out");
        // The plain run must refuse: exit 2, no text, and no file. Only then is the salvage run
        // below a real recovery.
        const CliResult refused = run({"decrypt", "--output-dir", "out", "in.zlm"});
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.out, "");
        EXPECT_TRUE(outFiles().empty());
        // Same input and same out/. With --salvage the damaged message must still exit 0.
        const CliResult salvaged = run({"decrypt", "--salvage", "--output-dir", "out", "in.zlm"});
        EXPECT_EQ(salvaged.status, 0) << salvaged.err;
        return salvaged;
    }
};

// A wrong password gets the same exit status and wording as a corrupt message. Neither the text
// nor the attachment may appear.
TEST_F(Decrypt, WrongPasswordExitsTwoAndWritesNothing)
{
    write("m.txt", "secret text");
    write("a.bin", "attachment");
    ASSERT_EQ(run({"encrypt", "--message", "m.txt", "--attach", "a.bin", "--output", "m.asc"}).status, 0);
    folder("out");
    // run's second argument is the password. "wrong" differs from the one the encrypt run used.
    const CliResult result = run({"decrypt", "--output-dir", "out", "m.asc"}, "wrong");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("Password incorrect or message corrupt!"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(outFiles().empty());
}

// Layout: bytes 0..3 lead, "hello" takes 4..10 (7 bytes), and the a.txt record takes 11..63 (53
// bytes). So b.txt's tag lands at exactly 64.
TEST_F(Decrypt, SalvageRecoversTheRecordsBeforeTheDamage)
{
    // "hello" and a.txt fill bytes 4..63, so b.txt's record starts a block of its own (64..71).
    const std::string a(42, 'a');
    auto container = rawContainer({{kTextTag, "", "hello"}, {kFileTag, "a.txt", a}, {kFileTag, "b.txt", "bbbb"}});
    // Confirms the layout arithmetic before any byte is flipped.
    ASSERT_EQ(container[64], kFileTag);
    auto enciphered = encipher(container);
    // XOR with 0x55 damages ciphertext byte 64. The test expects the deciphered tag there to be
    // garbled, while the blocks before it still hold "hello" and a.txt.
    enciphered[64] ^= 0x55;
    const auto damaged = decipher(enciphered);
    ASSERT_NE(damaged[64], kTextTag);  // the garbled tag ends the walk (fixed data: checked once here)
    ASSERT_NE(damaged[64], kFileTag);

    // Salvage keeps what lies before the damage: "hello" on standard output and a.txt intact.
    // b.txt is lost, and standard error still reports the corruption.
    const CliResult salvaged = refusedThenSalvaged(enciphered);
    EXPECT_NE(salvaged.err.find("Password incorrect or message corrupt!"), std::string::npos) << salvaged.err;
    EXPECT_EQ(salvaged.out, "hello");
    EXPECT_EQ(outFiles(), std::set<std::string>{"a.txt"});
    EXPECT_EQ(read(work() / "out/a.txt"), a);
}

TEST_F(Decrypt, SalvageKeepsWhatArrivedOfTheAttachmentTheMessageWasCutIn)
{
    // A 4096-byte photo.
    std::string photo(4096, '\0');
    for (std::size_t i = 0; i < photo.size(); ++i)
        photo[i] = char(i * 7 + 1);
    // In the case table, "at" is counted from the photo's first data byte. The photo record's name
    // takes -14..-6 and its size -4..-1, so -6 cuts inside the name and -2 inside the size.
    const struct {
        const char* where;
        std::ptrdiff_t at;  // where the cut falls, from the start of the photo's bytes
        std::size_t past;   // bytes of a cipher block after it, which were never deciphered
        std::optional<std::size_t> kept;  // of the photo; none: no note at all
    } cases[] = {
        {"inside the name", -6, 0, std::nullopt},
        {"inside the size", -2, 0, std::nullopt},
        {"before the first byte", 0, 0, 0},
        {"after one byte", 1, 0, 1},
        {"55 bytes short of the end", 4041, 0, 4041},
        {"3 bytes into a cipher block", 4041, 3, 4041},
    };
    // Each case rebuilds the container with an a.txt whose length puts the cut on an 8-byte
    // boundary.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // a.txt's length puts the cut on a block boundary: an enciphered file cut short ends
        // there, or has the first bytes of a block that cannot be deciphered.
        const std::ptrdiff_t head = 4 + 7 + 1 + 6 + 4 + 1 + 10 + 4;  // all but a.txt's bytes
        // The length 16 - (37 + at) % 8 lies in 9..16 and makes start + at a multiple of 8. For at
        // = 4041: (37 + 4041) % 8 = 6, so a has 10 bytes, start = 47, and the cut is 4088 = 511 *
        // 8.
        const std::string a(std::size_t(16 - (head + c.at) % 8), 'a');
        const auto full = rawContainer({{kTextTag, "", "hello"}, {kFileTag, "a.txt", a}, {kFileTag, "photo.jpg", photo}});
        // The photo's data start, found from the built container: total size, minus the filler,
        // minus the photo.
        const std::size_t start = full.size() - kFillerSize - photo.size();
        ASSERT_EQ(std::ptrdiff_t(start), head + std::ptrdiff_t(a.size()));
        // Adds the partial-block bytes. In the "3 bytes into a cipher block" case the cut is 4088
        // + 3 = 4091.
        const std::size_t cut = std::size_t(std::ptrdiff_t(start) + c.at) + c.past;
        auto enciphered = encipher(full);
        // Only the ciphertext is cut. The checksum covers the whole container, so the plain run
        // must refuse it.
        enciphered.resize(cut);

        const CliResult salvaged = refusedThenSalvaged(enciphered);
        EXPECT_EQ(salvaged.out, "hello");
        std::set<std::string> want = {"a.txt"};
        // A .partial file appears only when at least one byte was kept. With kept = 0 there is a
        // note but no file.
        if (c.kept.value_or(0) > 0)
            want.insert("photo.jpg.partial");
        EXPECT_EQ(outFiles(), want);
        EXPECT_EQ(read(work() / "out/a.txt"), a);
        std::string note;
        // Comparing the optional with 0 is true only when it holds 0. An empty optional compares
        // unequal, so it falls to the branch below.
        if (c.kept == 0)
            note = withLineBreaks(
                "zelmarin-cli: warning: 'photo.jpg' is incomplete: none of its 4096 bytes arrived, so nothing of it "
                "was written\n");
        else if (c.kept) {
            // The partial file holds exactly the first kept bytes of the photo.
            EXPECT_EQ(read(work() / "out/photo.jpg.partial"), photo.substr(0, *c.kept));
            // The missing count is 4096 - kept; for example, 4096 - 4041 = 55.
            note = withLineBreaks("zelmarin-cli: warning: 'photo.jpg' is incomplete: " + std::to_string(photo.size() - *c.kept) +
                                  " of 4096 bytes are missing; what arrived is in '" +
                                  shownName(fs::path("out") / "photo.jpg.partial") + "'\n");
        }
        // With no value, the cut falls before the photo's size is known. No "incomplete" note may
        // appear at all.
        if (c.kept)
            EXPECT_NE(salvaged.err.find(note), std::string::npos) << salvaged.err;
        else
            EXPECT_EQ(salvaged.err.find("incomplete"), std::string::npos) << salvaged.err;
    }
}

TEST_F(Decrypt, ACutAttachmentIsNumberedLikeAnyOtherAndAWholeMessageHasNone)
{
    const std::string photo(100, 'p');
    // The first record already holds the name a cut photo.jpg would be given. This shows such a
    // name is numbered rather than overwritten.
    const auto full = rawContainer({{kFileTag, "photo.jpg.partial", "earlier"}, {kFileTag, "photo.jpg", photo}});
    // The whole message under --salvage writes photo.jpg under its own name, with no note.
    const CliResult whole = decryptContainer(full, {"--salvage"});
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(outFiles(), (std::set<std::string>{"photo.jpg.partial", "photo.jpg"}));
    EXPECT_EQ(read(work() / "out/photo.jpg"), photo);
    EXPECT_EQ(whole.err.find("incomplete"), std::string::npos) << whole.err;

    fs::remove_all(work() / "out");
    // Cut after 96 bytes, a whole number of cipher blocks; the photo's bytes start at 49.
    ASSERT_EQ(full.size(), 156u);
    // Here the container itself is cut before enciphering. The checksum then cannot match, and
    // salvage walks what is there.
    const CliResult cut = decryptContainer({full.begin(), full.begin() + 96}, {"--salvage"});
    EXPECT_EQ(cut.status, 0) << cut.err;
    // "photo.jpg.partial" is held by the first record, so the cut photo takes the number before
    // the ".partial" suffix.
    EXPECT_EQ(outFiles(), (std::set<std::string>{"photo.jpg.partial", "photo.jpg (2).partial"}));
    EXPECT_EQ(read(work() / "out/photo.jpg.partial"), "earlier");
    EXPECT_EQ(read(work() / "out/photo.jpg (2).partial"), photo.substr(0, 96 - 49));
}

TEST_F(Decrypt, SalvageWithTheWrongPasswordRecoversNothingAndSaysSo)
{
    const auto container = rawContainer({{kTextTag, "", "hello"}, {kFileTag, "a.txt", "aaaa"}});
    // Deciphers with the wrong password only to check that the first tag at offset 4 is neither
    // kind of record. That way salvage has nothing it could walk.
    const auto wrong = decipher(encipher(container), "wrong");
    ASSERT_NE(wrong[4], kTextTag);  // fixed data: the first tag is garbage, checked once here
    ASSERT_NE(wrong[4], kFileTag);
    write("in.zlm", textOf(encipher(container)));
    folder("out");
    // Even with --salvage, the wrong password exits 2 and writes nothing.
    const CliResult result = run({"decrypt", "--salvage", "--output-dir", "out", "in.zlm"}, "wrong");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(outFiles().empty());
}

TEST_F(Decrypt, TheCopyOfStandardInputStopsWhereADiagnosisCouldNotUseIt)
{
    // A producer that never ends (yes | zelmarin-cli decrypt) must not fill the temporary
    // folder: past 64 MiB of text without a digit of a message, the copy is dropped, and a
    // failed check says why no diagnosis follows.
    write("m.txt", "note");
    ASSERT_EQ(run({"encrypt", "--message", "m.txt", "--output", "m.asc"}).status, 0);
    std::string input;
    // 65 << 20 is 68157440 bytes. Reserving that plus room for the message keeps the loop from
    // growing the string many times.
    input.reserve((65 << 20) + 1024);
    // Repeats "y\n" past 65 MiB, so more than 64 MiB of text comes before the message.
    while (input.size() < (std::size_t(65) << 20))
        input += "y\n";
    input += read(work() / "m.asc");
    // write returns the path. That file, not the string, is what run feeds as standard input
    // below.
    const fs::path in = write("in.txt", input);
    input.clear();
    // run's third argument is the file given as standard input. With the wrong password, the
    // failed check would want a diagnosis.
    const CliResult result = run({"decrypt", "-"}, "wrong", in);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("no diagnosis, as no copy of standard input was kept: more than 64 MiB of text came "
                              "before the message"),
              std::string::npos)
        << result.err;
    // The dropped copy must not stay behind in the temporary folder.
    EXPECT_TRUE(listFiles(temporary()).empty());

    // The same oversized input with the right password still decrypts. Dropping the copy only
    // affects diagnosis.
    const CliResult right = run({"decrypt", "-"}, std::string(kPassword), in);
    EXPECT_EQ(right.status, 0) << right.err;
    EXPECT_EQ(right.out, "note");
}

TEST_F(Decrypt, NoCopyOfStandardInputFillsANearlyFullTemporaryFolder)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs a small file system mounted for the test";
#else
    // Mounting needs root, so other users skip the test.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can mount a small file system as the temporary folder";
    // 256 MiB: less than the 1 GiB the copy leaves free for others.
    if (::mount("zelmarin-test", temporary().c_str(), "tmpfs", 0, "size=256m,mode=0700") != 0)
        GTEST_SKIP() << "no tmpfs could be mounted: " << std::strerror(errno);
    // Unmounts when the scope ends, including when an ASSERT returns early, so the tmpfs never
    // outlives the test.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount(at.c_str()); }
    } unmount{temporary()};
    write("m.txt", "note");
    ASSERT_EQ(run({"encrypt", "--message", "m.txt", "--output", "m.asc"}).status, 0);
    // The message file is fed as standard input with the wrong password. This is the case where a
    // copy would be kept if there were room.
    const CliResult result = run({"decrypt", "-"}, "wrong", work() / "m.asc");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("no copy of standard input was kept: the temporary folder is nearly full"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(listFiles(temporary()).empty());
#endif
}

TEST_F(Decrypt, DamagedInputIsAChecksumFailure)
{
    // A message long enough to span several cipher blocks, encrypted once as armored text and once
    // as a .zlm file.
    write("m.txt", "a message long enough to span several blocks of the cipher");
    ASSERT_EQ(run({"encrypt", "--message", "m.txt", "--output", "m.asc"}).status, 0);
    ASSERT_EQ(run({"encrypt", "--zlm", "--message", "m.txt", "--output", "m.zlm"}).status, 0);
    const std::string armored = read(work() / "m.asc");
    const std::string zlm = read(work() / "m.zlm");
    // Takes a position 10 bytes past the armor header. The ASSERT checks it is a hex digit, so
    // erasing there removes message digits and not header text.
    const std::size_t digit = TArmorBuffer::kHeader.size() + 10;
    ASSERT_NE(std::string("0123456789ABCDEF").find(armored[digit]), std::string::npos);

    // One digit lost or changed is mended (diagnosis_test.cpp); two lost on one line are not.
    std::string dropped = armored;
    // Two neighbouring digits lost from one line, which exceeds what mending handles.
    dropped.erase(digit, 2);
    std::string flipped = zlm;
    // Flips the lowest bit of byte 9 of the binary .zlm.
    flipped[9] ^= 0x01;
    // The last case removes 8 bytes, one cipher block, from the end of the .zlm.
    const struct {
        const char* label;
        const char* file;
        std::string content;
    } cases[] = {
        {"armor, two digits dropped", "d.asc", dropped},
        {"armor, bare digits of no message", "d.asc", "ABCD0123456789ABCDEF0123"},
        {"zlm, one bit flipped", "d.zlm", flipped},
        {"zlm, last block cut off", "d.zlm", zlm.substr(0, zlm.size() - 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        write(c.file, c.content);
        // Both encrypt and decrypt run with the harness's default password. Only the damage
        // separates each case from a good run.
        const CliResult result = run({"decrypt", c.file});
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find("Password incorrect or message corrupt!"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(Decrypt, InputWithoutAMessageIsAnError)
{
    // Inputs holding no message exit 1, not 2. A mail cut after its first banner line reports "cut
    // short", and an empty .zlm file reports "nothing to decrypt".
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
        {"prose with digits", "e.asc", "Date: 2024-03-01\r\nSee you at 10:30 in room B12, CAFE DEAD.\r\n",
         "No encrypted message found"},
        {"a short line of digits", "e.asc", "ABCD\r\n", "No encrypted message found"},
        {"a mail cut after its first banner line", "e.asc",
         "Date: 2024-03-01\r\n\r\n><^'> ---- Download Zelmarin! ------------\r\n", "cut short"},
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

// A reply holding the quoted original and the answer: the first is decrypted with a note,
// --block chooses another, whether the input is a file or standard input.
TEST_F(Decrypt, SeveralMessagesInOneInput)
{
    // Two separate encryptions with the same password. messages[0] holds the question and
    // messages[1] the answer.
    std::string messages[2];
    for (int i = 0; i < 2; ++i) {
        write("m.txt", i ? "the answer" : "the question");
        ASSERT_EQ(run({"encrypt", "--message", "m.txt", "--output", "m.asc"}).status, 0);
        messages[i] = read(work() / "m.asc");
    }
    // The original quoted sixteen levels deep, as some mail programs nest replies.
    std::string quoted = ">>>>>>>>>>>>>>>> ";
    for (const char c : messages[0])
        quoted += c == '\n' ? std::string("\n>>>>>>>>>>>>>>>> ") : std::string(1, c);
    // The answer comes before the quoted question. Block 1 is therefore "the answer" and block 2,
    // which is also the last, is "the question".
    write("reply.txt", "My answer:\r\n" + messages[1] + "\r\n\r\nOn Monday you wrote:\r\n" + quoted + "\r\n");
    const std::string note =
        "zelmarin-cli: the input holds 2 messages; this is the first\n"
        "zelmarin-cli: hint: use --block 2 or --block last for another\n";
    // With no --block, the first message is shown along with a note. An explicit block prints no
    // note. --block 3 exits 1 and names the valid range.
    const struct {
        std::vector<std::string> options;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{}, 0, "the answer", note},
        {{"--block", "1"}, 0, "the answer", ""},
        {{"--block", "2"}, 0, "the question", ""},
        {{"--block", "last"}, 0, "the question", ""},
        {{"--block", "3"}, 1, "",
         "zelmarin-cli: error: the input holds 2 messages; there is no message 3\n"
         "zelmarin-cli: hint: use --block 1 to --block 2, or --block last\n"},
    };
    // Every case must give the same result whether the reply is read from a file or from standard
    // input.
    for (const bool fromStandardInput : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE((fromStandardInput ? "standard input " : "file ") + testing::PrintToString(c.options));
            std::vector<std::string> args = {"decrypt"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.push_back(fromStandardInput ? "-" : "reply.txt");
            const CliResult result = run(args, std::string(kPassword),
                                         fromStandardInput ? std::optional<fs::path>(work() / "reply.txt") : std::nullopt);
            EXPECT_EQ(result.status, c.status) << result.err;
            EXPECT_EQ(result.out, c.out);
            // Standard error is compared whole, so no other line may appear.
            EXPECT_EQ(result.err, withLineBreaks(c.err));
        }
    }
}

TEST_F(Decrypt, HostileNamesNeverLeaveTheOutputFolder)
{
    // An absolute path that points outside work/, into its parent folder.
    const std::string absolute = (work().parent_path() / "absolute.txt").string();
    // Each hostile name is paired with the name expected in out/. Leading folders and drive parts
    // are dropped, and control bytes become '_'. "..", "." and "" have no usable name, so they
    // become "attachment" and are numbered in order.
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
        // Each record's content carries its index, so the file a name ended up in can be checked.
        records.push_back({kFileTag, names[i].first, "content " + std::to_string(i)});
        expected.insert(names[i].second);
    }

    const CliResult result = decryptContainer(rawContainer(records));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(outFiles(), expected);
    // Listing the parent of work/ catches anything written outside out/. Only the harness's stdout
    // and stderr files, the input, and the expected outputs may be there.
    std::set<std::string> everything{"stderr", "stdout", "work/in.zlm"};
    for (const auto& name : expected)
        everything.insert("work/out/" + name);
    EXPECT_EQ(listFiles(work().parent_path()), everything);
    // "../up.txt" is record 0, now written inside out/.
    EXPECT_EQ(read(work() / "out/up.txt"), "content 0");
    // The ESC byte from the control-character name must not reach standard error.
    EXPECT_EQ(result.err.find('\x1B'), std::string::npos) << "no terminal escapes on standard error";
    // C2 9D is 0x9D encoded as UTF-8. Neither the raw byte nor its UTF-8 form may appear on
    // standard error.
    EXPECT_EQ(result.err.find("\xC2\x9D"), std::string::npos);
}

TEST_F(Decrypt, ExistingFilesAreKeptUnlessForced)
{
    write("out/a.txt", "old");
    const auto container = rawContainer({{kTextTag, "", "note"}, {kFileTag, "b.txt", "new b"}, {kFileTag, "a.txt", "new a"}});

    // a.txt already exists, so the whole decrypt is refused. b.txt comes earlier in the message
    // but is not written either, and the text is not printed.
    const CliResult refused = decryptContainer(container);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("a.txt' already exists"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--force"), std::string::npos);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(outFiles(), std::set<std::string>{"a.txt"}) << "b.txt is not written either, nor a temporary file";
    EXPECT_EQ(read(work() / "out/a.txt"), "old");

    // With --force the same container replaces a.txt, writes b.txt, and prints the text.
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
    // makeSymlink returns a reason when no link can be made, and the test is then skipped.
    if (const auto why = makeSymlink(outside, work() / "out/link.txt"))
        GTEST_SKIP() << "no symbolic link: " << *why;
    const auto container = rawContainer({{kFileTag, "link.txt", "replaced"}});

    // Without --force, the link counts as an existing file and the decrypt is refused.
    EXPECT_EQ(decryptContainer(container).status, 1);
    const CliResult forced = decryptContainer(container, {"--force"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    // The link's target keeps its content. The link itself is replaced by a regular file holding
    // the new bytes.
    EXPECT_EQ(read(outside), "keep");
    EXPECT_FALSE(fs::is_symlink(work() / "out/link.txt"));
    EXPECT_EQ(read(work() / "out/link.txt"), "replaced");
}

TEST_F(Decrypt, ForceNeverReplacesAFolderOrAPipe)
{
    folder("out/dir");
    std::vector<RawRecord> records = {{kFileTag, "dir", "x"}};
#ifndef _WIN32  // Windows has no pipes in its folders: its named pipes live in their own namespace
    // A named pipe in out/ with the name of a record.
    ASSERT_EQ(::mkfifo((work() / "out/pipe").c_str(), 0600), 0);
    records.push_back({kFileTag, "pipe", "y"});
#endif
    const CliResult result = decryptContainer(rawContainer(records), {"--force"});
    // Even with --force, a folder or pipe under an attachment's name makes the decrypt exit 1.
    // Both are left as they were.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("not a regular file"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_directory(work() / "out/dir"));
#ifndef _WIN32
    EXPECT_TRUE(fs::is_fifo(work() / "out/pipe"));
#endif
}

TEST_F(Decrypt, FailedWriteLeavesTheFolderAsItWas)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no per-process file size limit (RLIMIT_FSIZE) to make a write fail part-way";
#else
    write("out/big.bin", "old");
    const auto container = rawContainer({{kFileTag, "small.txt", "fits"}, {kFileTag, "big.bin", std::string(20000, 'b')}});
    write("in.zlm", textOf(encipher(container)));
    // The size limit of 10000 bytes lies between small.txt's 4 bytes and big.bin's 20000, so
    // big.bin's write fails part-way.
    limitFileSize(10000);
    const CliResult result = run({"decrypt", "--force", "--output-dir", "out", "in.zlm"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("big.bin"), std::string::npos) << result.err;
    // small.txt comes first in the message yet is absent. The old big.bin keeps its content.
    EXPECT_EQ(outFiles(), std::set<std::string>{"big.bin"}) << "neither small.txt nor a partial file is there";
    EXPECT_EQ(read(work() / "out/big.bin"), "old");

    // Nor a folder made for the message.
    const CliResult fresh = run({"decrypt", "--output-dir", "fresh/inner", "in.zlm"});
    EXPECT_EQ(fresh.status, 1) << fresh.err;
    EXPECT_NE(fresh.err.find("File too large"), std::string::npos) << fresh.err;
    EXPECT_FALSE(fs::exists(work() / "fresh"));
#endif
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

    // Without --salvage the whole message is refused, and neither text nor files appear.
    const CliResult refused = decryptContainer(container);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("more than " + std::to_string(kMaxAttachments) + " attachments"), std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(outFiles().empty());

    // With --salvage the first kMaxAttachments records are written. The walk then stops, so the
    // trailing text is never printed.
    const CliResult salvaged = decryptContainer(container, {"--salvage"});
    ASSERT_EQ(salvaged.status, 0) << salvaged.err;
    EXPECT_EQ(salvaged.out, "") << "the walk ends at the limit";
    const std::set<std::string> written = outFiles();
    EXPECT_EQ(written.size(), kMaxAttachments);
    EXPECT_TRUE(written.contains("a"));
    // Copies of "a" are numbered up to the limit, and one more would be kMaxAttachments + 1.
    EXPECT_TRUE(written.contains("a (" + std::to_string(kMaxAttachments) + ")"));
    EXPECT_FALSE(written.contains("a (" + std::to_string(kMaxAttachments + 1) + ")"));
}

TEST_F(Decrypt, ManyCopiesOfANameAreNumberedInOrder)
{
    std::vector<RawRecord> records;
    // Odd indexes use "B.txt", so the copies alternate case but count as one name.
    for (int i = 0; i < 300; ++i)
        records.push_back({kFileTag, i % 2 ? "B.txt" : "b.txt", std::to_string(i)});
    // This record comes last in the message, yet its name is held from the start.
    records.push_back({kFileTag, "b (150).txt", "own"});
    const CliResult result = decryptContainer(rawContainer(records));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(outFiles().size(), 301u);
    EXPECT_EQ(read(work() / "out/b.txt"), "0");
    EXPECT_EQ(read(work() / "out/B (2).txt"), "1");
    EXPECT_EQ(read(work() / "out/b (149).txt"), "148");
    // Record i gets number i + 1 until record 149. That record would take (150), which the message
    // holds, so it moves to (151). Record 299 therefore ends at (301).
    EXPECT_EQ(read(work() / "out/b (150).txt"), "own") << "a name the message holds is skipped";
    EXPECT_EQ(read(work() / "out/B (151).txt"), "149");
    EXPECT_EQ(read(work() / "out/B (301).txt"), "299");
}

TEST_F(Decrypt, ForceReplacesOnlyWhatWasThereWhenPlanned)
{
    const fs::path out = folder("out");
    const std::string bytes = "from the message";
    {
        // AttachmentSpool is used directly, so the file can be made between planning and
        // committing.
        AttachmentSpool spool(out, "out");
        // BeginFile, FileBytes and EndFile are called in that order, with the declared size equal
        // to the bytes given.
        spool.BeginFile("a", std::uint32_t(bytes.size()));
        spool.FileBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        spool.EndFile();
        // The plan is made while out/a does not exist, so it has nothing to replace.
        const auto plan = spool.plan(true);
        ASSERT_EQ(plan.size(), 1u);
        // Created between planning and writing, as by another program or by a second attachment
        // whose name the file system folds onto this one.
        write("out/a", "created in between");
        try {
            // commit must throw CliError instead of writing over the new file. If it returns,
            // ADD_FAILURE records the failure.
            spool.commit(plan, true);
            ADD_FAILURE() << "the file created in between was replaced";
        } catch (const CliError& error) {
            EXPECT_NE(std::string(error.what()).find("already exists"), std::string::npos) << error.what();
        }
    }
    // These checks run after the spool is destroyed, so a temporary file left by it would show up
    // here.
    EXPECT_EQ(read(out / "a"), "created in between");
    EXPECT_EQ(outFiles(), std::set<std::string>{"a"}) << "no temporary file is left";
}

TEST_F(Decrypt, LaterTextRecordReplacesAnEarlierOne)
{
    // Two text records with a file record between them. Only the second text is printed, and its
    // CR LF becomes a line break.
    const auto container =
        rawContainer({{kTextTag, "", "first"}, {kFileTag, "f.txt", "file"}, {kTextTag, "", "second\r\nline"}});
    const CliResult result = decryptContainer(container);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, withLineBreaks("second\nline"));
    EXPECT_EQ(outFiles(), std::set<std::string>{"f.txt"});
}

TEST_F(Decrypt, MissingOutputFolderIsCreatedPrivate)
{
    // The output folder "new/folder" does not exist before the run, nor does its parent.
    write("in.zlm", textOf(encipher(rawContainer({{kFileTag, "f.txt", "file"}}))));
    const CliResult result = run({"decrypt", "--output-dir", "new/folder", "in.zlm"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read(work() / "new/folder/f.txt"), "file");
#ifndef _WIN32  // a new Windows folder takes its parent's ACL; mode bits are POSIX
    struct stat info{};
    ASSERT_EQ(::stat((work() / "new/folder").c_str(), &info), 0);
    // The 07777 mask also keeps the set-user-ID, set-group-ID and sticky bits, so any of them
    // would fail the check.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
#endif
}

TEST_F(Decrypt, OutputFolderErrorsNameTheRealCause)
{
    write("in.zlm", textOf(encipher(rawContainer({{kTextTag, "", "text"}, {kFileTag, "f.txt", "file"}}))));
    write("plain", "a file");
    // /dev/full and the file "plain" exist but are not folders. "plain/below" fails with the
    // system's "Not a directory" text, and no case may report "does not exist".
    const struct {
        const char* folder;
        const char* cause;
    } cases[] = {
#ifndef _WIN32
        {"/dev/full", "not a folder"},
#endif
        {"plain", "not a folder"},
        {"plain/below", "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const CliResult result = run({"decrypt", "--output-dir", c.folder, "in.zlm"});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.folder), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.cause), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("does not exist"), std::string::npos) << result.err;
        // The text is held back until the attachments are written, so a folder error leaves
        // standard output empty.
        EXPECT_EQ(result.out, "") << "the text is not shown when its attachments cannot be written";
    }
}

TEST_F(Decrypt, NamesTooLongForTheFileSystemAreShortenedKeepingTheExtension)
{
    // 248 + 4 = 252 bytes. A copy numbered " (2)" would need 256, one over a 255-byte name limit.
    const std::string legal = std::string(248, 'n') + ".txt";  // 252 bytes: the numbered copy would not fit
    // 296 + 4 = 300 bytes, too long even before numbering.
    const std::string tooLong = std::string(296, 'l') + ".pdf";
    // 200 bytes of 0xE9 become 400 bytes as UTF-8, plus ".doc".
    const std::string accents = std::string(200, '\xE9') + ".doc";  // 'é' in the wire code page: 400 bytes as UTF-8
    const auto container = rawContainer({{kTextTag, "", "the text"},
                                         {kFileTag, legal, "first"},
                                         {kFileTag, legal, "second"},
                                         {kFileTag, tooLong, "long"},
                                         {kFileTag, tooLong, "long again"},
                                         {kFileTag, accents, "accents"},
                                         {kFileTag, "short.txt", "short"}});
    const CliResult result = decryptContainer(container);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "the text");
    std::map<std::string, std::string> byContent;
    for (const std::string& name : outFiles()) {
        // No written name may exceed 255 bytes.
        EXPECT_LE(name.size(), 255u) << name;
        // Maps each content to the name it was written under. The six contents are all distinct,
        // so the map has one entry per file.
        byContent[read(work() / "out" / utf8Path(name))] = name;
    }
    ASSERT_EQ(byContent.size(), 6u) << testing::PrintToString(outFiles());
    EXPECT_EQ(byContent["first"], legal);
    EXPECT_EQ(byContent["short"], "short.txt");
    for (const char* content : {"second", "long", "long again", "accents"}) {
        SCOPED_TRACE(content);
        const std::string& name = byContent[content];
        EXPECT_GT(name.size(), 240u) << "shortened only as far as needed";
        // The extension is chosen by content: "long" and "long again" expect .pdf, "accents"
        // expects .doc, and "second" expects .txt.
        EXPECT_TRUE(name.ends_with(std::string(content).starts_with("long") ? ".pdf" : content[0] == 'a' ? ".doc" : ".txt"))
            << name;
    }
    EXPECT_NE(byContent["second"].find(" (2)"), std::string::npos) << byContent["second"];
    EXPECT_NE(byContent["long again"].find(" (2)"), std::string::npos) << byContent["long again"];
    const std::string& shortened = byContent["accents"];
    EXPECT_TRUE(shortened.starts_with("\xC3\xA9\xC3\xA9")) << "the name arrives as UTF-8";
    // The name is 2-byte characters plus the 4 bytes of ".doc". An odd size would mean a character
    // was split.
    EXPECT_EQ(shortened.size() % 2, 0u) << "cut between two-byte characters, before \".doc\"";
}

TEST_F(Decrypt, UnsearchableFolderIsAnErrorWithItsCause)
{
#ifdef _WIN32
    GTEST_SKIP() << "mode bits and an unprivileged uid are POSIX; the Windows counterpart (an ACL) is not tested here";
#else
    // Runs the command unprivileged, since root would ignore the missing search permission.
    runAsUnprivilegedUser();
    const fs::path out = folder("out");
    // Mode 0600 has no execute bit, so entries of out/ cannot be looked up.
    ASSERT_EQ(::chmod(out.c_str(), 0600), 0);  // may be listed, not searched
    write("in.zlm", textOf(encipher(rawContainer({{kFileTag, "d.txt", "one"}, {kFileTag, "d.txt", "two"}}))));
    const CliResult result = run({"decrypt", "--output-dir", "out", "in.zlm"});
    ::chmod(out.c_str(), 0700);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("d.txt"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Permission denied"), std::string::npos) << result.err;
    EXPECT_TRUE(outFiles().empty());
#endif
}

TEST_F(Decrypt, DecryptedFilesArePrivateEvenWhereTheyReplaceOthers)
{
#ifdef _WIN32
    GTEST_SKIP() << "mode bits are POSIX: a new Windows file takes its folder's ACL";
#else
    const auto modeOf = [&](const char* name) {
        struct stat info{};
        EXPECT_EQ(::stat((work() / "out" / name).c_str(), &info), 0) << name;
        // The low 12 bits, including set-user-ID and set-group-ID, so a carried-over 04755 would
        // show.
        return info.st_mode & 07777;
    };
    // A decoy that someone else left readable (or set-user-ID) must not pass its mode on to
    // the plaintext that replaces it.
    for (const unsigned decoy : {0640u, 0666u, 04755u, 02775u}) {
        SCOPED_TRACE(decoy);
        write("out/kept.txt", "old");
        ASSERT_EQ(::chmod((work() / "out/kept.txt").c_str(), decoy), 0);
        const auto container = rawContainer({{kFileTag, "new.txt", "new"}, {kFileTag, "kept.txt", "replaced"}});
        const CliResult result = decryptContainer(container, {"--force"});
        ASSERT_EQ(result.status, 0) << result.err;
        // Both the new file and the one that replaced the decoy must end up 0600.
        EXPECT_EQ(modeOf("new.txt"), 0600u);
        EXPECT_EQ(modeOf("kept.txt"), 0600u);
        EXPECT_EQ(read(work() / "out/kept.txt"), "replaced");
    }
#endif
}

TEST_F(Decrypt, BrokenRecordsUnderAGoodChecksumExitTwoUnlessSalvaged)
{
    // Each container has a matching checksum but records that cannot be walked to the end.
    const auto withSize = [](std::uint32_t size, std::string bytes) {
        // Raw tag byte 0x02 starts b.txt's record. The literal is split so the 'b' is not read as
        // part of the hex escape. The zero byte is added separately because a literal would end at
        // it.
        std::string record = "\x02" "b.txt" + std::string(1, '\0');
        for (int shift = 0; shift < 32; shift += 8)
            record.push_back(static_cast<char>(size >> shift));
        return record + bytes;
    };
    // The size 0xFFFFFFF0 reaches far past the end, and only a.txt is salvaged. A size of 1000
    // with three bytes is read as a cut, so b.txt keeps a .partial. Tag 0x07 is unknown, and the
    // name without a zero byte never ends.
    const struct {
        const char* label;
        std::string tail;  // raw bytes after a good a.txt record, before the filler
        std::set<std::string> salvaged;
    } cases[] = {
        {"negative size", withSize(0xFFFFFFF0u, ""), {"a.txt"}},
        // Read as a message cut inside b.txt: what there is of it is kept.
        {"size past the end", withSize(1000, "xyz"), {"a.txt", "b.txt.partial"}},
        {"unknown tag", "\x07junk", {"a.txt"}},
        {"name without its zero byte", "\x02no-zero-byte", {"a.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto container = rawContainer({{kFileTag, "a.txt", "good"}});
        // Strips the zero filler, so the tail follows a.txt's record directly.
        container.resize(container.size() - kFillerSize);
        container.insert(container.end(), c.tail.begin(), c.tail.end());
        container.resize(container.size() + kFillerSize, 0xFF);  // no zero byte that could end a name
        // The checksum is stored again after the tail and the filler changed. It then matches, so
        // only the records are broken.
        StoreChecksum(container);
        fs::remove_all(work() / "out");

        // A good checksum over unwalkable records exits 2 with "damaged", and nothing is written.
        const CliResult refused = decryptContainer(container);
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_NE(refused.err.find("damaged"), std::string::npos) << refused.err;
        EXPECT_TRUE(outFiles().empty());

        // Salvage keeps the records before the break, as listed in each case.
        const CliResult salvaged = decryptContainer(container, {"--salvage"});
        EXPECT_EQ(salvaged.status, 0) << salvaged.err;
        EXPECT_EQ(outFiles(), c.salvaged);
    }
}

TEST_F(Decrypt, TextThatCannotBeWrittenKeepsTheAttachmentsOut)
{
    write("in.zlm", textOf(encipher(rawContainer({{kTextTag, "", "the text"}, {kFileTag, "f.txt", "file"}}))));
    folder("out");
#ifdef _WIN32
    // "closed" means standard output is closed. The harness gets nullopt for it.
    const char* outputs[] = {"closed"};  // Windows has no device that is always full
#else
    const char* outputs[] = {"/dev/full", "closed"};
#endif
    for (const char* output : outputs) {
        SCOPED_TRACE(output);
        // /dev/full fails every write. A closed standard output fails as well.
        sendOutputTo(output == std::string("closed") ? std::nullopt : std::optional<fs::path>(output));
        const CliResult result = run({"decrypt", "--output-dir", "out", "in.zlm"});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("standard output"), std::string::npos) << result.err;
        // The text failing to reach standard output keeps every attachment out of out/.
        EXPECT_TRUE(outFiles().empty()) << "no attachment is moved into place";
    }
}

} // namespace
} // namespace zelmarin::cli::test
