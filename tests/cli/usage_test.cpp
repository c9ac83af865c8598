// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliHarness.h"

#include "strength/Passphrase.h"
#include "strength/PasswordStrength.h"

#include <algorithm>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelmarin::cli::test {
namespace {

// Each command line here must stop with status 1, print nothing on standard output, and write
// exactly two lines to standard error: an error line holding the case's error text, then a hint
// line holding its hint.
TEST_F(CliTest, CommandLinesItCannotTakeAreUsageErrors)
{
    // The hint member has a default, so a case given with only two fields expects the hint to
    // point to --help.
    const struct {
        std::vector<std::string> args;
        const char* error;
        const char* hint = "--help";  // what the hint line points to
    } cases[] = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"--verbose"}, "unknown option '--verbose'"},
        {{"encrypt", "--bogus"}, "unknown option '--bogus'"},
        {{"decrypt", "--attach", "x"}, "unknown option '--attach'"},
        {{"encrypt", "--output"}, "'--output' needs a value"},
        {{"encrypt", "stray.txt"}, "unexpected argument 'stray.txt'"},
        {{"decrypt", "a.asc", "b.asc"}, "only one input"},
        {{"encrypt", "--zlm=yes"}, "'--zlm' takes no value"},
        {{"encrypt", "--output", "a", "--output=b"}, "'--output' is given more than once"},
        {{"encrypt", "--password", "hunter2"}, "never taken on the command line"},
        {{"decrypt", "--password=hunter2", "m.asc"}, "never taken on the command line"},
        // Decrypt writes no single output: what -o might mean is said.
        {{"decrypt", "-o", "out", "m.asc"}, "unknown option '-o'", "standard output (add > FILE to keep it) and the "
                                                                   "attachments into the folder --output-dir DIR"},
        {{"decrypt", "--output=out", "m.asc"}, "unknown option '--output'", "--output-dir DIR"},
    };
    for (const auto& c : cases) {
        // The printed argument list is attached to every failure inside this iteration, so a
        // failing check names its case.
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliResult result = run(c.args);
        EXPECT_EQ(result.status, 1);
        std::string err = result.err;
        // Carriage returns are dropped so that text ending lines with CR LF splits and counts the
        // same as text ending them with LF.
        std::erase(err, '\r');
        const std::size_t lineEnd = err.find('\n');
        // If standard error had no line break, find gives npos and npos + 1 wraps to 0, so hint
        // becomes the whole text; the hint check then fails instead of throwing.
        const std::string error = err.substr(0, lineEnd), hint = err.substr(lineEnd + 1);
        EXPECT_TRUE(error.starts_with("zelmarin-cli: error: ")) << err;
        EXPECT_NE(error.find(c.error), std::string::npos) << err;
        EXPECT_TRUE(hint.starts_with("zelmarin-cli: hint: ")) << err;
        EXPECT_NE(hint.find(c.hint), std::string::npos) << err;
        // Two line breaks means the error line and the hint line, each ended, and nothing after
        // them.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
        EXPECT_EQ(result.out, "");
    }
    // Some cases name outputs such as 'out'; the work folder staying empty shows that none of them
    // made a file.
    EXPECT_TRUE(listFiles(work()).empty()) << "no usage error writes anything";
}

// Help goes to standard output with status 0 and an empty standard error. The third case puts -h
// after an unknown option and expects help, not a usage error.
TEST_F(CliTest, HelpAndVersion)
{
    const struct {
        std::vector<std::string> args;
        const char* mustMention;
    } cases[] = {
        {{"--help"}, "zelmarin-cli decrypt [options] [INPUT|-]"},
        {{"encrypt", "--help"}, "--attach FILE"},
        {{"encrypt", "--zlm", "--bogus", "-h"}, "--attach FILE"},
        {{"decrypt", "--help"}, "--salvage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // No password is given, so help and version must not need one.
        const CliResult result = run(c.args, std::nullopt);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.out.starts_with("Usage: zelmarin-cli")) << result.out;
        EXPECT_NE(result.out.find(c.mustMention), std::string::npos) << result.out;
        EXPECT_EQ(result.err, "");
    }
    const CliResult version = run({"--version"}, std::nullopt);
    EXPECT_EQ(version.status, 0);
    // ZELMARIN_VERSION must expand to a string literal for this adjacent-literal concatenation to
    // compile.
    EXPECT_EQ(version.out, "zelmarin-cli " ZELMARIN_VERSION "\n");
}

// Two attachments whose names match when case is ignored are refused, and both paths appear in the
// error. The first pair has identical names in different folders, and the last pair differs in the
// case of a non-ASCII letter.
TEST_F(CliTest, AttachmentsWhoseNamesDifferOnlyInCaseAreRefused)
{
    const struct {
        const char* first;
        const char* second;
    } cases[] = {
        {"x/a.txt", "y/a.txt"},
        {"x/Report.txt", "y/report.TXT"},
        {"x/Ärger.txt", "y/äRGER.txt"},
    };
    // The output already exists, so each refusal can be checked for leaving its old content alone.
    write("out.asc", "previous");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        write(c.first, "1");
        write(c.second, "2");
        // The files written in earlier iterations stay in x/ and y/, but only this case's two
        // files are attached.
        const CliResult result = run({"encrypt", "--attach", c.first, "--attach", c.second, "--output", "out.asc"});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.first), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.second), std::string::npos) << result.err;
        EXPECT_EQ(read(work() / "out.asc"), "previous");
    }
}

// Each case's arguments are added after 'encrypt --output out.asc'. Every case must fail with
// status 1 and leave the existing output and the folder's files unchanged.
TEST_F(CliTest, EncryptInputErrorsLeaveTheOutputAsItWas)
{
    write("out.asc", "previous");
    // The length-taking constructor keeps the embedded zero byte: "text", the zero and "more" make
    // 9 bytes. A bare literal would stop at the zero.
    write("binary.txt", std::string("text\0more", 9));
    // The folder name contains a space, and the folder is absent from the expected set at the end,
    // so only files are compared there.
    folder("a folder");
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--attach", "missing.bin"}, "missing.bin': no such file"},
        {{"--attach", "a folder"}, "not a regular file"},
        {{"--message", "missing.txt"}, "missing.txt"},
        {{"--message", "binary.txt"}, "zero byte"},
        {{"--password-file", "missing.pw"}, "missing.pw"},
        {{"--attach", "out.asc"}, "is one of the inputs"},
        {{"--message", "./out.asc"}, "is one of the inputs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = {"encrypt", "--output", "out.asc"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult result = run(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        EXPECT_EQ(read(work() / "out.asc"), "previous");
    }
    // Only the two files written before the loop may remain. Any temporary file from an aborted
    // write would appear here.
    EXPECT_EQ(listFiles(work()), (std::set<std::string>{"binary.txt", "out.asc"})) << "no temporary file is left";
}

// No password is supplied anywhere. An output path that cannot be created must therefore be
// reported before any attempt to ask for one.
TEST_F(CliTest, AnOutputThatCannotBeMadeIsReportedBeforeThePasswordIsAskedFor)
{
    folder("a folder");
    const struct {
        const char* output;
        const char* error;
    } cases[] = {
#ifdef _WIN32
        {"no/such/folder/m.asc", "'no\\such\\folder' is not there"},  // the platform's separators
#else
        {"no/such/folder/m.asc", "'no/such/folder' is not there"},
#endif
        {"a folder", "it is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // The first case names a path whose parent folders do not exist, and the error must name
        // the first missing folder.
        const CliResult result = run({"encrypt", "-o", c.output}, std::nullopt);  // no password anywhere
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
    // The missing folders must not have been created along the way.
    EXPECT_EQ(listFiles(work()), std::set<std::string>{});
}

// A file-size limit below what the output needs makes the write fail after it has started. The old
// out.zlm must survive, and no partial or temporary file may remain.
TEST_F(CliTest, EncryptThatCannotFinishWritingKeepsTheOldOutput)
{
    write("out.zlm", "previous");
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no per-process file size limit (RLIMIT_FSIZE) to make a write fail part-way";
#else
    write("big.bin", std::string(20000, 'b'));
    // The cap is half the attachment's 20,000 bytes.
    limitFileSize(10000);
    const CliResult result = run({"encrypt", "--zlm", "--attach", "big.bin", "--output", "out.zlm"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("out.zlm"), std::string::npos) << result.err;
    EXPECT_EQ(read(work() / "out.zlm"), "previous");
    EXPECT_EQ(listFiles(work()), (std::set<std::string>{"big.bin", "out.zlm"}));
#endif
}

// Encrypting to a named pipe must write into it, and encrypting to a symbolic link must write to
// the file it points at.
TEST_F(CliTest, EncryptWritesIntoAPipeAndThroughALink)
{
    write("m.txt", "through");
#ifndef _WIN32  // Windows has no pipes in its folders: its named pipes live in their own namespace
    // A pipe (like /dev/null) must be written into, not replaced by a file.
    const fs::path pipe = work() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The read end is opened first, without blocking. Opening a FIFO for reading blocks until a
    // writer opens it, and the program's writer needs a reader present to open the pipe.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const CliResult toPipe = run({"encrypt", "--message", "m.txt", "--output", "pipe"});
    std::string received(65536, '\0');
    // The message is still held in the pipe after the program exits, because this reader kept the
    // pipe open. If nothing had arrived, got would be -1 or 0 and the check below fails.
    const ssize_t got = ::read(reader, received.data(), received.size());
    ::close(reader);
    EXPECT_EQ(toPipe.status, 0) << toPipe.err;
    // The path must still be a FIFO: it was written into, not replaced by a regular file.
    EXPECT_TRUE(fs::is_fifo(pipe));
    ASSERT_GT(got, 0);
    received.resize(std::size_t(got));
    // Only the fixed opening characters of the encrypted text are compared.
    EXPECT_TRUE(received.starts_with("><^'>")) << received;
#endif

    // A link to a file stays a link; the file it points to gets the message.
    write("real/target.asc", "previous");
    // makeSymlink yields a reason when the link cannot be made. The link half of the test is then
    // skipped rather than failed.
    if (const auto why = makeSymlink("real/target.asc", work() / "link.asc"))
        GTEST_SKIP() << "no symbolic link: " << *why;
    ASSERT_EQ(run({"encrypt", "--message", "m.txt", "--output", "link.asc"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(work() / "link.asc"));
    // Decrypting the target itself proves that the new message reached the file behind the link.
    EXPECT_EQ(run({"decrypt", "real/target.asc"}).out, "through");
}

TEST_F(CliTest, EncryptReplacesAnExistingOutputFile)
{
    write("out.asc", "previous");
    write("m.txt", "new");
    ASSERT_EQ(run({"encrypt", "--message", "m.txt", "--output", "out.asc"}).status, 0);
    const CliResult decrypt = run({"decrypt", "out.asc"});
    EXPECT_EQ(decrypt.status, 0) << decrypt.err;
    EXPECT_EQ(decrypt.out, "new");
    // Only the message and the new output remain, so the replacement left no temporary file beside
    // the output.
    EXPECT_EQ(listFiles(work()), (std::set<std::string>{"m.txt", "out.asc"}));
}

// The third argument of run supplies standard input from a file. Because it is not a terminal and
// --message is absent, it becomes the message.
TEST_F(CliTest, ShortOptionsAndTheMessageFromAPipe)
{
    write("m.txt", "from a pipe");
    // Without --message, standard input is the message when it is not a terminal.
    const CliResult encrypt = run({"encrypt", "-q", "-o", "m.asc"}, std::string(kPassword), work() / "m.txt");
    ASSERT_EQ(encrypt.status, 0) << encrypt.err;
    // With -q, a successful encrypt writes nothing to standard error.
    EXPECT_EQ(encrypt.err, "");
    EXPECT_EQ(run({"decrypt", "m.asc"}).out, "from a pipe");

    const CliResult version = run({"-V"}, std::nullopt);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, run({"--version"}, std::nullopt).out);

    // -q keeps standard error quiet on success, not about failures.
    write("a.bin", "attached");
    ASSERT_EQ(run({"encrypt", "--attach", "a.bin", "-o", "a.asc"}).status, 0);
    folder("out");
    // Without -q, extracting the attachment reports it on standard error with "wrote".
    const CliResult loud = run({"decrypt", "--output-dir", "out", "a.asc"});
    EXPECT_NE(loud.err.find("wrote"), std::string::npos) << loud.err;
    // a.bin is removed so that the quiet run can write it again instead of failing.
    fs::remove(work() / "out/a.bin");
    const CliResult quiet = run({"decrypt", "-q", "--output-dir", "out", "a.asc"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(read(work() / "out/a.bin"), "attached");
    // a.bin now exists, so this run fails. --quiet must not hide the failure.
    const CliResult failing = run({"decrypt", "--quiet", "--output-dir", "out", "a.asc"});
    EXPECT_EQ(failing.status, 1);
    EXPECT_NE(failing.err.find("already exists"), std::string::npos) << failing.err;
}

// Encrypting with a weak password still succeeds but warns on standard error. Decrypting with the
// same password never warns.
TEST_F(CliTest, WeakPasswordsAreWarnedAboutWhenEncryptingOnly)
{
    write("m.txt", "weak");
    const std::string hint =
        "zelmarin-cli: hint: use five or more random words; 'zelmarin-cli passphrase' makes such a passphrase\n";
    struct Case {
        std::string password;
        std::string warning;  // empty: standard error stays empty
    };
    // Without the estimator (a Windows build without zxcvbn) only the length is judged.
    const bool estimated = strength::haveEstimator();
    // For example, "password1" has 9 characters. Without the estimator it gets the length warning;
    // with it, it gets the fast-to-find warning. Both are followed by the hint line.
    const Case cases[] = {
        {"", "zelmarin-cli: warning: empty password; anyone who has the message can decrypt it\n"},
        {"password1",
         estimated ? "zelmarin-cli: warning: a weak password: one graphics card finds it in under a second, one "
                     "processor core in under a second\n" + hint
                   : "zelmarin-cli: warning: the password has only 9 characters; use 12 or more\n" + hint},
        // Long but a keyboard walk, or one letter repeated: the length no longer passes them.
        {"1qgr5dsl4ysk6onq", estimated ? "a weak password: one graphics card finds it in " : ""},
        {std::string(40, 'z'), estimated ? "a weak password: one graphics card finds it in " : ""},
        {"kqzmtrvb", estimated ? "zelmarin-cli: warning: a weak password: one graphics card finds it in about 1 hour, "
                                 "one processor core in about 24 days\n" + hint
                               : "only 8 characters"},
        // Short but random enough, and a passphrase of random words: no warning.
        {"Xk3mP9qL2vNw", ""},
        {"gumball outlet ravage smog yodel", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        const CliResult encrypted = run({"encrypt", "--message", "m.txt", "-o", "m.asc"}, c.password);
        EXPECT_EQ(encrypted.status, 0) << encrypted.err;
        // An empty expectation means standard error must be empty. One ending in a line break is
        // the whole expected output, compared after withLineBreaks. Any other expectation only has
        // to appear somewhere.
        if (c.warning.empty())
            EXPECT_EQ(encrypted.err, "");
        else if (c.warning.ends_with('\n'))
            EXPECT_EQ(encrypted.err, withLineBreaks(c.warning));
        else
            EXPECT_NE(encrypted.err.find(c.warning), std::string::npos) << encrypted.err;
        // The decrypted text proves that the same password, weak or empty, still opens the
        // message.
        const CliResult decrypted = run({"decrypt", "m.asc"}, c.password);
        EXPECT_EQ(decrypted.out, "weak");
        EXPECT_EQ(decrypted.err, "");  // the reader has no choice of password: no advice
    }
}

// The passphrase command prints one line of words from the list on standard output, with their
// strength and a hint on standard error. Word counts outside 4 to 10, malformed counts and extra
// arguments are refused.
TEST_F(CliTest, PassphraseIsOneLineOfListWordsWithItsWorthOnStandardError)
{
    const struct {
        std::vector<std::string> args;
        std::size_t words;
        std::string note;
    } cases[] = {
        {{"passphrase"}, 5, "zelmarin-cli: 5 words from a list of 7,776: 64.6 bits; one graphics card searches them all "
                            "in about 56,000 years\n"},
        {{"passphrase", "--words", "4"}, 4, "4 words from a list of 7,776: 51.7 bits"},
        {{"passphrase", "--words=10"}, 10, "10 words from a list of 7,776: 129.2 bits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        const CliResult made = run(c.args, std::nullopt);
        ASSERT_EQ(made.status, 0) << made.err;
        ASSERT_TRUE(made.out.ends_with('\n'));
        std::vector<std::string> words;
        std::istringstream in(made.out);
        // The line is split at single spaces. The last piece still carries the line break.
        for (std::string word; std::getline(in, word, ' ');)
            words.push_back(word);
        words.back().pop_back();  // the line break
        EXPECT_EQ(words.size(), c.words);
        for (const std::string& word : words)
            EXPECT_NE(std::find(strength::kEffWordList.begin(), strength::kEffWordList.end(), word),
                      strength::kEffWordList.end())
                << word;
        // The note is searched for after withLineBreaks, so the same text matches with either kind
        // of line break.
        EXPECT_NE(made.err.find(withLineBreaks(c.note)), std::string::npos) << made.err;
        EXPECT_NE(made.err.find("\nzelmarin-cli: hint: agree it with the recipient"), std::string::npos) << made.err;
    }
    // Two runs are compared and must differ. Five random words coincide with a chance of 1 in
    // 7776^5.
    EXPECT_NE(run({"passphrase"}, std::nullopt).out, run({"passphrase"}, std::nullopt).out);
    // What it prints is a password encrypt takes without a word of warning.
    write("pw", run({"passphrase"}, std::nullopt).out);
    write("m.txt", "x");
    EXPECT_EQ(run({"encrypt", "--password-file", "pw", "--message", "m.txt", "-o", "m.asc"}, std::nullopt).err, "");
    // The cases are 3 and 11 just outside the range, a word, an empty value, a negative number and
    // a number with trailing letters. All get the same two-line error.
    for (const char* count : {"3", "11", "five", "", "-1", "05x"}) {
        SCOPED_TRACE(count);
        const CliResult refused = run({"passphrase", "--words", count}, std::nullopt);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, withLineBreaks("zelmarin-cli: error: --words takes a number from 4 to 10\n"
                                              "zelmarin-cli: hint: see 'zelmarin-cli passphrase --help'\n"));
    }
    EXPECT_EQ(run({"passphrase", "extra"}, std::nullopt).status, 1);
}

// A password file over 1 MiB and decrypt inputs over their size limits are refused. The same goes
// for attachments whose combined size is too large.
TEST_F(CliTest, OversizedInputsAreRefusedWithAClearError)
{
    write("m.txt", "x");
    // A password file is short; /dev/zero would never end.
    write("big.pw", std::string((1 << 20) + 1, 'p'));
#ifdef _WIN32
    const char* passwordFiles[] = {"big.pw"};  // Windows has no endless device
#else
    // /dev/zero never ends, so it is refused only if reading stops at the limit instead of running
    // on.
    const char* passwordFiles[] = {"/dev/zero", "big.pw"};
#endif
    for (const char* passwordFile : passwordFiles) {
        SCOPED_TRACE(passwordFile);
        const CliResult result = run({"encrypt", "--password-file", passwordFile, "--message", "m.txt", "-o", "m.asc"});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("larger than 1 MiB"), std::string::npos) << result.err;
    }
    // Exactly 2^20 bytes is accepted: the limit itself is allowed.
    write("max.pw", std::string(1 << 20, 'p'));
    EXPECT_EQ(run({"encrypt", "--password-file", "max.pw", "--message", "m.txt", "-o", "m.asc"}).status, 0);

    // Inputs larger than the largest message are refused before they are read (sparse files).
    const struct {
        const char* name;
        std::uintmax_t size;
        const char* error;
    } cases[] = {
        {"huge.zlm", (std::uintmax_t(1) << 31) + 8, "larger than 2 GiB"},
        {"huge.asc", std::uintmax_t(5) << 30 | 1, "larger than 5 GiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, "");
        // resize_file extends an empty file to the given size without writing its content. The
        // file can be this large cheaply, and a refusal shows that the size was checked before
        // reading.
        fs::resize_file(work() / c.name, c.size);
        const CliResult result = run({"decrypt", c.name});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
    // Two attachments that each fit, but not together: refused before either is read.
    for (const char* name : {"half1.bin", "half2.bin"}) {
        write(name, "");
        // 3 << 29 is 1.5 GiB each. Either fits the 2 GiB limit alone, but together they make 3
        // GiB.
        fs::resize_file(work() / name, std::uintmax_t(3) << 29);
    }
    const CliResult tooMuch = run({"encrypt", "--attach", "half1.bin", "--attach", "half2.bin", "-o", "big.asc"});
    EXPECT_EQ(tooMuch.status, 1);
    EXPECT_NE(tooMuch.err.find("larger than 2 GiB"), std::string::npos) << tooMuch.err;
    // The refusal happens before the output file is created.
    EXPECT_FALSE(fs::exists(work() / "big.asc"));
}

// Encrypting over an existing file keeps its permission bits but clears set-user-ID, set-group-ID
// and sticky bits. A new file gets its mode from the umask.
TEST_F(CliTest, EncryptOverAnExistingFileKeepsItsPermissionsButNoSpecialBits)
{
#ifdef _WIN32
    GTEST_SKIP() << "mode bits and the umask are POSIX: a Windows file takes its folder's ACL";
#else
    write("m.txt", "x");
    const auto modeOf = [&](const char* name) {
        struct stat info{};
        EXPECT_EQ(::stat((work() / name).c_str(), &info), 0) << name;
        // Masking with 07777 keeps the permission and special bits and drops the file-type bits
        // that st_mode also holds.
        return info.st_mode & 07777;
    };
    // A set-user-ID or set-group-ID bit on the file replaced would make the message a program
    // that runs as its owner.
    for (const auto& [before, after] : {std::pair{0640u, 0640u}, {04755u, 0755u}, {02775u, 0775u}, {01666u, 0666u}}) {
        SCOPED_TRACE(before);
        write("shared.asc", "previous");
        ASSERT_EQ(::chmod((work() / "shared.asc").c_str(), before), 0);
        ASSERT_EQ(run({"encrypt", "--message", "m.txt", "-o", "shared.asc"}).status, 0);
        EXPECT_EQ(modeOf("shared.asc"), after);
    }
    ASSERT_EQ(run({"encrypt", "--message", "m.txt", "-o", "new.asc"}).status, 0);
    // 0644 is 0666 less a 022 umask, so this expectation holds only when the test runs with that
    // umask.
    EXPECT_EQ(modeOf("new.asc"), 0644u) << "a new encrypted file follows the umask (022 here)";
#endif
}

} // namespace
} // namespace zelmarin::cli::test
