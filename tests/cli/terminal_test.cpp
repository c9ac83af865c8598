// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliHarness.h"

// The password prompt, driven through a pseudo-terminal (on Windows a pseudo-console). Without
// any, the prompt must fail cleanly, which the round-trip tests check.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <csignal>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace zelmarin::cli::test {
namespace {

class OnTerminal : public CliTest {
protected:
    void SetUp() override
    {
#ifndef _WIN32
        const int probe = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (probe < 0)
            GTEST_SKIP() << "this machine offers no pseudo-terminals";
        ::close(probe);
#endif
        CliTest::SetUp();
    }
};

TEST_F(OnTerminal, EncryptAsksTwiceOnTheTerminalWithoutEcho)
{
    write("m.txt", "typed in");
    std::string shown;
    const CliResult encrypt = runOnTerminal({"encrypt", "--message", "m.txt", "--output", "m.asc"},
                                            {{"Password: ", "tÿped secret"}, {"Repeat password: ", "tÿped secret"}},
                                            shown);
    ASSERT_EQ(encrypt.status, 0) << encrypt.err << shown;
    EXPECT_NE(shown.find("Repeat password: "), std::string::npos) << shown;
    EXPECT_EQ(shown.find("secret"), std::string::npos) << "the password was echoed: " << shown;

    const CliResult decrypt = run({"decrypt", "m.asc"}, "tÿped secret");
    EXPECT_EQ(decrypt.status, 0) << decrypt.err;
    EXPECT_EQ(decrypt.out, "typed in");
}

TEST_F(OnTerminal, EncryptRefusesTwoDifferentAnswers)
{
    std::string shown;
    const CliResult result =
        runOnTerminal({"encrypt", "--output", "m.asc"}, {{"Password: ", "one"}, {"Repeat password: ", "two"}}, shown);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("do not match"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(work() / "m.asc"));
}

TEST_F(OnTerminal, DecryptAsksOnce)
{
    write("m.txt", "hello");
    ASSERT_EQ(run({"encrypt", "--message", "m.txt", "--output", "m.asc"}, "pw").status, 0);
    std::string shown;
    const CliResult result = runOnTerminal({"decrypt", "m.asc"}, {{"Password: ", "pw"}}, shown);
    EXPECT_EQ(result.status, 0) << result.err << shown;
    EXPECT_EQ(result.out, "hello");
    EXPECT_EQ(shown.find("Repeat"), std::string::npos) << shown;
}

TEST_F(OnTerminal, InterruptAtThePromptLeavesNoFileBehind)
{
#ifdef _WIN32
    // Under Wine a Ctrl-C typed on a pseudo-console ends the console read with nothing and
    // raises no Ctrl-C event (a handler installed with SetConsoleCtrlHandler is never called).
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        GTEST_SKIP() << "Wine's pseudo-console raises no Ctrl-C event for a typed Ctrl-C";
    const int interrupted = int(STATUS_CONTROL_C_EXIT);
#else
    const int interrupted = 128 + SIGINT;
#endif
    write("out.zlm", "previous");
    for (const char* output : {"new.zlm", "out.zlm"}) {
        SCOPED_TRACE(output);
        std::string shown;
        const CliResult result = runOnTerminal({"encrypt", "--zlm", "--output", output}, {{"Password: ", "\x03"}}, shown);
        EXPECT_EQ(result.status, interrupted) << result.err << shown;
        EXPECT_EQ(listFiles(work()), std::set<std::string>{"out.zlm"});
        EXPECT_EQ(read(work() / "out.zlm"), "previous");
    }
}

// What follows needs POSIX job control and terminal modes.
#ifndef _WIN32

TEST_F(OnTerminal, EchoIsOffAgainAfterCtrlZAndFg)
{
    write("m.txt", "hello");
    ASSERT_EQ(run({"encrypt", "--message", "m.txt", "--output", "m.asc"}, "secret").status, 0);
    TerminalSession session;
    // Half the password, Ctrl-Z, fg: the prompt comes again, and nothing typed shows.
    const CliResult result = runOnTerminal({"decrypt", "m.asc"},
                                           {{"Password: ", "sec"},
                                            {"", "\x1a"},
                                            {"[stopped]", "", true},
                                            {"Password: ", "secret\n"}},
                                           session);
    EXPECT_EQ(result.status, 0) << result.err << session.shown;
    EXPECT_EQ(result.out, "hello");
    EXPECT_EQ(session.echoWhenStopped, std::vector<bool>{true}) << "the shell gets its echo back while stopped";
    EXPECT_EQ(session.shown.find("sec"), std::string::npos) << session.shown;
}

TEST_F(OnTerminal, ControlCharactersInTheTextAreShownNotObeyed)
{
    const std::string text = "title\x1B]0;owned\x07" "clear\x1B[2J\ttab\r\nline\x7F\x01" "end\xC2\x9D" "c1";
    write("m.txt", text);
    write("pw", "pw");
    ASSERT_EQ(run({"encrypt", "--password-file", "pw", "--message", "m.txt", "--output", "m.asc"}).status, 0);

    // To a file or pipe the text stays byte for byte what was sent (less the CR of CR LF).
    const CliResult piped = run({"decrypt", "--password-file", "pw", "m.asc"});
    EXPECT_EQ(piped.out, "title\x1B]0;owned\x07" "clear\x1B[2J\ttab\nline\x7F\x01" "end\xC2\x9D" "c1");

    TerminalSession session;
    const CliResult shown = runOnTerminal({"decrypt", "--password-file", "pw", "m.asc"}, {}, session, true);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(session.shown.find('\x1B'), std::string::npos) << session.shown;
    EXPECT_EQ(session.shown.find('\x07'), std::string::npos) << session.shown;
    EXPECT_EQ(session.shown.find("\xC2\x9D"), std::string::npos) << session.shown;
    EXPECT_NE(session.shown.find("title^[]0;owned^Gclear^[[2J\ttab\r\nline^?^Aend<U+009D>c1"), std::string::npos)
        << session.shown;
}

#endif

} // namespace
} // namespace zelmarin::cli::test
