// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliHarness.h"

#include "crypto/container.h"
#include "PackContainer.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#endif

namespace zelmarin::cli::test {
namespace {

class WhileRunning : public CliTest {
protected:
    // A message whose text is more than a pipe holds, beside a large attachment and one that
    // replaces an existing file: while the program waits to write the rest of the text, every
    // attachment is complete under a temporary name and none is in place yet.
    void writeLargeMessage()
    {
        const std::string text(1 << 20, 't');
        const std::string big(16 << 20, 'b');
        const std::vector<ContainerFile> files = {{"big.bin", bytesOf(big)}, {"kept.txt", bytesOf("replacement")}};
        write("in.zlm", textOf(encipher(PackContainer(bytesOf(text), files))));
        write("out/kept.txt", "old");
#ifndef _WIN32
        ASSERT_EQ(::chmod((work() / "out/kept.txt").c_str(), 0640), 0);
#endif
    }

    // After an interrupted run, the same run undisturbed completes.
    void expectUndisturbedRunCompletes()
    {
        const auto running = start({"decrypt", "--force", "--output-dir", "out", "in.zlm"});
        const CliResult result = finish(*running);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out.size(), std::size_t(1) << 20);
        EXPECT_EQ(read(work() / "out/kept.txt"), "replacement");
        EXPECT_EQ(listFiles(work() / "out"), (std::set<std::string>{"big.bin", "kept.txt"}));
    }
};

#ifdef _WIN32

// Ctrl-C and Ctrl-Break, closing the console, logging off and shutting down reach a console
// program as control events instead of signals.
TEST_F(WhileRunning, CtrlCLeavesNoTemporaryFileAndTheTargetAsItWas)
{
    writeLargeMessage();
    ASSERT_TRUE(takeNewConsole()) << "error " << GetLastError();
    const auto running = start({"decrypt", "--force", "--output-dir", "out", "in.zlm"});
    ASSERT_TRUE(waitForOutput(*running)) << "the text never came";
    ASSERT_TRUE(pressCtrlC()) << "error " << GetLastError();
    EXPECT_TRUE(endsUndrained(*running)) << "Ctrl-C did not end the program";
    const CliResult result = finish(*running);
    EXPECT_EQ(DWORD(result.status), DWORD(STATUS_CONTROL_C_EXIT)) << result.err;
    EXPECT_EQ(listFiles(work() / "out"), std::set<std::string>{"kept.txt"});
    EXPECT_EQ(read(work() / "out/kept.txt"), "old");
    expectUndisturbedRunCompletes();
}

#else

TEST_F(WhileRunning, TerminationSignalsLeaveNoTemporaryFileAndTheTargetAsItWas)
{
    writeLargeMessage();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const auto running = start({"decrypt", "--force", "--output-dir", "out", "in.zlm"});
        ASSERT_TRUE(waitForOutput(*running)) << "the text never came";
        ASSERT_EQ(::kill(pidOf(*running), signal), 0);
        const CliResult result = finish(*running);
        EXPECT_EQ(result.status, 128 + signal) << result.err;
        EXPECT_EQ(listFiles(work() / "out"), std::set<std::string>{"kept.txt"});
        EXPECT_EQ(read(work() / "out/kept.txt"), "old");
    }
    expectUndisturbedRunCompletes();
}

TEST_F(WhileRunning, NothingHasANameUntilItIsInPlaceAndNoSignalLeavesAnything)
{
    writeLargeMessage();
    // Timers, user signals, crashes and SIGKILL too: the files being written have no name, so
    // nothing is left however the program ends.
    for (const int signal : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS,
                             SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        const auto running = start({"decrypt", "--force", "--output-dir", "out", "in.zlm"});
        ASSERT_TRUE(waitForOutput(*running)) << "the text never came";
        EXPECT_EQ(listFiles(work() / "out"), std::set<std::string>{"kept.txt"}) << "a temporary file can be seen";
        ASSERT_EQ(::kill(pidOf(*running), signal), 0);
        const CliResult result = finish(*running);
        EXPECT_EQ(result.status, 128 + signal) << result.err;
        EXPECT_EQ(listFiles(work() / "out"), std::set<std::string>{"kept.txt"});
        EXPECT_EQ(read(work() / "out/kept.txt"), "old");
    }
}

TEST_F(WhileRunning, ASignalWhileTheFilesMoveIntoPlaceWaitsUntilAllAreThere)
{
    // Many attachments that each replace a file: a signal that arrives once the text is out
    // finds the program moving them into place, and must not stop it half way.
    constexpr int kFiles = 1500;
    std::vector<ContainerFile> files;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        files.push_back({name, bytesOf("new")});
        write("out/" + name, "old");
    }
    const std::string text(1 << 20, 't');
    write("in.zlm", textOf(encipher(PackContainer(bytesOf(text), files))));
    // The signal comes a little later each time, so that some attempt lands among the moves.
    for (const int delayMicroseconds : {0, 2000, 8000, 20000}) {
        SCOPED_TRACE(delayMicroseconds);
        const auto running = start({"decrypt", "--force", "-q", "--output-dir", "out", "in.zlm"});
        std::size_t got = 0;
        char chunk[65536];
        for (ssize_t n; got < text.size() && (n = ::read(outputOf(*running), chunk, sizeof chunk)) > 0;)
            got += std::size_t(n);
        ASSERT_EQ(got, text.size());
        ::usleep(useconds_t(delayMicroseconds));
        ::kill(pidOf(*running), SIGTERM);
        finish(*running);
        int replaced = 0;
        for (int i = 0; i < kFiles; ++i)
            replaced += read(work() / "out" / ("f" + std::to_string(i) + ".txt")) == "new";
        EXPECT_TRUE(replaced == 0 || replaced == kFiles) << replaced << " of " << kFiles << " were replaced";
        for (int i = 0; i < kFiles; ++i)
            write("out/f" + std::to_string(i) + ".txt", "old");
    }
}

TEST_F(WhileRunning, HangUpIgnoredAtStartStaysIgnored)
{
    writeLargeMessage();
    ignoreHangUpAtStart();
    const auto running = start({"decrypt", "--force", "--output-dir", "out", "in.zlm"});
    ASSERT_TRUE(waitForOutput(*running));
    ASSERT_EQ(::kill(pidOf(*running), SIGHUP), 0);
    const CliResult result = finish(*running);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read(work() / "out/kept.txt"), "replacement");
}

TEST_F(WhileRunning, NoCoreDumpAndThePasswordLeavesTheEnvironment)
{
    writeLargeMessage();
    const std::string password(kPassword);
    const auto running = start({"decrypt", "--force", "--output-dir", "out", "in.zlm"});
    ASSERT_TRUE(waitForOutput(*running));
    const fs::path proc = "/proc/" + std::to_string(pidOf(*running));

    std::ifstream limits(proc / "limits");
    std::string line;
    bool sawCoreLimit = false;
    while (std::getline(limits, line)) {
        if (line.starts_with("Max core file size")) {
            sawCoreLimit = true;
            EXPECT_NE(line.find(" 0 "), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(sawCoreLimit);
    if (::geteuid() != 0) {
        // A process that cannot dump core has its /proc files owned by root.
        struct stat info{};
        ASSERT_EQ(::stat((proc / "environ").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u);
    } else {
        const std::string environment = read(proc / "environ");
        EXPECT_FALSE(environment.empty());
        EXPECT_EQ(environment.find("ZELMARIN_PASSWORD"), std::string::npos);
        EXPECT_EQ(environment.find(password), std::string::npos);
    }
    EXPECT_EQ(finish(*running).status, 0);
}

#endif

} // namespace
} // namespace zelmarin::cli::test
