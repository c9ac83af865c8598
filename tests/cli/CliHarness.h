// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zelmarin::cli::test {

namespace fs = std::filesystem;

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline constexpr std::string_view kPassword = "correct horse battery staple";

// Runs the built zelmarin-cli in the fixture's work folder, without a terminal (its own
// session; on Windows, without a console) and with standard input from a file (the null
// device unless given), so that nothing can wait for a person.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // ZELMARIN_PASSWORD is kPassword unless password says otherwise (nullopt: not set at all).
    CliResult run(const std::vector<std::string>& args,
                  std::optional<std::string> password = std::string(kPassword),
                  const std::optional<fs::path>& standardInput = std::nullopt);

    // Runs with a terminal of its own (a pseudo-terminal; on Windows a pseudo-console) and no
    // ZELMARIN_PASSWORD: each time the program shows a prompt from the list, the answer after it
    // is typed. Everything the terminal showed lands in shown. Gives up (and fails) after a few
    // seconds without progress.
    CliResult runOnTerminal(const std::vector<std::string>& args,
                            const std::vector<std::pair<std::string, std::string>>& promptsAndAnswers,
                            std::string& shown);

#ifndef _WIN32
    // One step of a terminal session: once `waitFor` has shown (at once when empty), `keys` are
    // typed as they are (control keys included), or, with resume, the stopped program is put
    // back in the foreground as a shell's fg does.
    struct TerminalStep {
        std::string waitFor;
        std::string keys;
        bool resume = false;
    };
    // The program runs as the foreground job of a small shell on the terminal: when it stops
    // (Ctrl-Z), the shell takes the terminal back and shows "[stopped]", and echoWhenStopped
    // records whether echo was on for the shell then. With outputOnTerminal, standard output
    // is the terminal too.
    struct TerminalSession {
        std::string shown;
        std::vector<bool> echoWhenStopped;
    };
    CliResult runOnTerminal(const std::vector<std::string>& args, const std::vector<TerminalStep>& steps,
                            TerminalSession& session, bool outputOnTerminal = false);
#endif

    // A run that goes on while the test watches it; its standard output is a pipe that the test
    // drains only in finish(), so a program with more to say than a pipe holds waits there.
    struct Launch;
    struct Running {
        Running();
        ~Running();
        std::unique_ptr<Launch> launch;
#ifndef _WIN32
        pid_t pid = -1;
        int output = -1;
#endif
    };
    std::unique_ptr<Running> start(const std::vector<std::string>& args,
                                   std::optional<std::string> password = std::string(kPassword));
    // Whether the program has written to standard output (within a generous time).
    static bool waitForOutput(Running& running);
#ifdef _WIN32
    // Gives the test program a console of its own, which programs start()ed later share and
    // where the test program itself lets Ctrl-C pass; false when none could be made.
    static bool takeNewConsole();
    // Ctrl-C on that console, as a person would press it; false when it could not be sent.
    static bool pressCtrlC();
    // Whether the program ended (within a generous time) without its output being drained:
    // a control event arrives on a thread of its own, some time after it was sent.
    static bool endsUndrained(Running& running);
#else
    static pid_t pidOf(const Running& running);
    // The descriptor the test reads the running program's standard output from.
    static int outputOf(const Running& running) { return running.output; }
#endif
    static CliResult finish(Running& running);

#ifndef _WIN32
    // Later runs start with SIGHUP ignored, as under nohup.
    void ignoreHangUpAtStart() { m_ignoreHangUp = true; }

    // Later runs use an unprivileged user (uid 65534) when the tests run as root, who would pass
    // every permission check; the work folder becomes theirs.
    void runAsUnprivilegedUser();
    // The user later runs are made as (this process's when runAsUnprivilegedUser did nothing).
    uid_t runningUser() const;
#endif

    // The next runs write standard output to this file (a device such as /dev/full), or, with
    // nothing, start with it closed; their result has no output then.
    void sendOutputTo(std::optional<fs::path> path) { m_outputOverride = std::move(path); m_overrideOutput = true; }

#ifndef _WIN32
    // Makes the next runs fail any write past this many bytes per file, as a full disk would.
    void limitFileSize(std::size_t bytes) { m_fileSizeLimit = bytes; }
#endif

    // A file in the work folder (sub-folders are made as needed).
    fs::path write(const std::string& name, std::string_view bytes);
    fs::path folder(const std::string& name);
    const fs::path& work() const { return m_work; }
    // The program's temporary folder (TMPDIR) in its runs on Linux.
    const fs::path& temporary() const { return m_temporary; }

    static std::string read(const fs::path& path);
    // A symbolic link; what stood in the way when the system would not make one.
    static std::optional<std::string> makeSymlink(const fs::path& target, const fs::path& link);
    // Every file below the folder, as paths relative to it.
    static std::set<std::string> listFiles(const fs::path& folder);

private:
    std::unique_ptr<Launch> prepare(const std::vector<std::string>& args, const std::optional<std::string>& password,
                                    const std::optional<fs::path>& standardInput);
#ifndef _WIN32
    static CliResult collect(pid_t child, const Launch& launch);
#endif

    fs::path m_root;
    fs::path m_work;
    fs::path m_temporary;
    std::optional<std::size_t> m_fileSizeLimit;
    bool m_unprivileged = false;
    bool m_ignoreHangUp = false;
    fs::path m_program = ZELMARIN_CLI;
    bool m_overrideOutput = false;
    std::optional<fs::path> m_outputOverride;
};

// A UTF-8 name as a path and back, the same on every platform (a Windows path's own narrow
// form follows the code page instead).
fs::path utf8Path(std::string_view name);
std::string utf8Name(const fs::path& path);
// A path as the program shows it in its messages: UTF-8, with the platform's separators.
std::string shownName(const fs::path& path);

// The message text as the program writes it: its line breaks are this platform's.
std::string withLineBreaks(std::string_view text);

// The bytes as a span, and a container enciphered the way any copy of the program does it.
std::vector<std::uint8_t> bytesOf(std::string_view text);
std::string textOf(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> encipher(std::vector<std::uint8_t> container, std::string_view password = kPassword);
std::vector<std::uint8_t> decipher(std::vector<std::uint8_t> data, std::string_view password = kPassword);

} // namespace zelmarin::cli::test
