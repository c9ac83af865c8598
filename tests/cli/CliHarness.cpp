// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliHarness.h"

#include "crypto/blowfish.h"

#ifdef _WIN32
#define NTDDI_VERSION 0x0A000006  // Windows 10 1809: pseudo-consoles
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <functional>

extern char** environ;
#endif

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace zelmarin::cli::test {

namespace {

std::span<const std::uint8_t> asBytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

void CliTest::SetUp()
{
    // A folder of our own below the temporary one, made exclusively under a random name.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && m_root.empty(); ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("zelmarin-cli-test-" + std::to_string(random()));
        std::error_code error;
        if (fs::create_directory(candidate, error))
            m_root = candidate;
    }
    ASSERT_FALSE(m_root.empty()) << "no temporary folder";
#ifndef _WIN32
    fs::permissions(m_root, fs::perms::owner_all);
#endif
    m_work = m_root / "work";
    fs::create_directory(m_work);
    // The program's own temporary files (the copy of standard input) stay in the test's folder.
    m_temporary = m_root / "tmp";
    fs::create_directory(m_temporary);
}

void CliTest::TearDown()
{
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

CliTest::Running::Running() = default;
CliTest::Running::~Running() = default;

#ifndef _WIN32

namespace {

// No run may hang the suite: a program still running after this long is ended by SIGALRM
// (the alarm survives exec), which the test sees as status 128 + SIGALRM.
constexpr unsigned kRunTimeLimitSeconds = 120;
constexpr uid_t kUnprivilegedId = 65534;

// The data a pipe or terminal has for reading within the time, or nothing.
bool readable(int fd, int milliseconds)
{
    pollfd watch{fd, POLLIN, 0};
    return ::poll(&watch, 1, milliseconds) > 0;
}

} // namespace

// Everything the child needs, made before fork: after it only async-signal-safe calls.
struct CliTest::Launch {
    std::vector<std::string> argStrings;
    std::vector<std::string> envStrings;
    std::vector<char*> argv;
    std::vector<char*> envp;
    std::string inPath, outPath, errPath, workPath;
    std::optional<std::size_t> fileSizeLimit;
    bool unprivileged = false;
    bool ignoreHangUp = false;
    // Instead of outPath when set: -2 keeps the standard output there is, -3 closes it.
    int outFd = -1;
    bool ownOutput = true;  // outPath is the harness's own file, read back after the run

    // Sets up the standard streams and the folder, then runs the program; never returns.
    [[noreturn]] void exec()
    {
        const int in = ::open(inPath.c_str(), O_RDONLY);
        const int out = outFd != -1 ? outFd : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || (out < 0 && out != -2 && out != -3) || err < 0 || ::chdir(workPath.c_str()) != 0)
            ::_exit(127);
        ::dup2(in, 0);
        if (out >= 0)
            ::dup2(out, 1);
        else if (out == -3)
            ::close(1);
        ::dup2(err, 2);
        if (fileSizeLimit) {
            // As a shell's ulimit -f leaves it: SIGXFSZ would end the program unless it copes.
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{*fileSizeLimit, *fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::signal(SIGHUP, ignoreHangUp ? SIG_IGN : SIG_DFL);
        ::umask(022);  // the usual one, whatever the test runner has
        rlimit core{};
        if (::getrlimit(RLIMIT_CORE, &core) == 0) {
            core.rlim_cur = core.rlim_max;  // so that a program that leaves core dumps on shows it
            ::setrlimit(RLIMIT_CORE, &core);
        }
        if (unprivileged && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
                             ::setuid(kUnprivilegedId) != 0))
            ::_exit(127);
        ::alarm(kRunTimeLimitSeconds);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
};

std::unique_ptr<CliTest::Launch> CliTest::prepare(const std::vector<std::string>& args,
                                                  const std::optional<std::string>& password,
                                                  const std::optional<fs::path>& standardInput)
{
    auto launch = std::make_unique<Launch>();
    launch->argStrings.push_back(m_program.string());
    launch->argStrings.insert(launch->argStrings.end(), args.begin(), args.end());
    for (auto& a : launch->argStrings)
        launch->argv.push_back(a.data());
    launch->argv.push_back(nullptr);
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("ZELMARIN_PASSWORD=") && !entry.starts_with("TMPDIR="))
            launch->envStrings.emplace_back(*e);
    }
    if (password)
        launch->envStrings.push_back("ZELMARIN_PASSWORD=" + *password);
    launch->envStrings.push_back("TMPDIR=" + m_temporary.string());
    for (auto& e : launch->envStrings)
        launch->envp.push_back(e.data());
    launch->envp.push_back(nullptr);
    launch->inPath = standardInput ? standardInput->string() : "/dev/null";
    launch->outPath = (m_root / "stdout").string();
    launch->errPath = (m_root / "stderr").string();
    launch->workPath = m_work.string();
    launch->fileSizeLimit = m_fileSizeLimit;
    launch->unprivileged = m_unprivileged;
    launch->ignoreHangUp = m_ignoreHangUp;
    if (m_overrideOutput) {
        launch->ownOutput = false;
        if (m_outputOverride)
            launch->outPath = m_outputOverride->string();
        else
            launch->outFd = -3;
    }
    return launch;
}

CliResult CliTest::collect(pid_t child, const Launch& launch)
{
    CliResult result;
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "could not run " << ZELMARIN_CLI;
        return result;
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (launch.outFd == -1 && launch.ownOutput)
        result.out = read(launch.outPath);
    result.err = read(launch.errPath);
    return result;
}

CliResult CliTest::run(const std::vector<std::string>& args, std::optional<std::string> password,
                       const std::optional<fs::path>& standardInput)
{
    const auto launch = prepare(args, password, standardInput);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();  // no controlling terminal: a password prompt can never wait for anyone
        launch->exec();
    }
    return collect(child, *launch);
}

CliResult CliTest::runOnTerminal(const std::vector<std::string>& args,
                                 const std::vector<std::pair<std::string, std::string>>& promptsAndAnswers,
                                 std::string& shown)
{
    std::vector<TerminalStep> steps;
    for (const auto& [prompt, answer] : promptsAndAnswers)
        steps.push_back({prompt, answer + "\n"});
    TerminalSession session;
    const CliResult result = runOnTerminal(args, steps, session);
    shown = session.shown;
    return result;
}

namespace {

// The child side of runOnTerminal: a shell in miniature that runs the program as its
// foreground job, takes the terminal back when the job stops, and puts it in the foreground
// again when the test writes to `resume`. Exits with the program's status.
[[noreturn]] void runAsForegroundJob(const std::function<void()>& execProgram, int resume)
{
    const pid_t job = ::fork();
    if (job == 0) {
        // As shells do, the job takes the terminal itself too, so that it never touches the
        // terminal from the background (SIGTTOU would stop it) whichever side runs first.
        ::setpgid(0, 0);
        sigset_t ttou, previous;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        ::sigprocmask(SIG_BLOCK, &ttou, &previous);
        ::tcsetpgrp(STDIN_FILENO, ::getpid());
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        execProgram();
    }
    ::setpgid(job, job);
    std::signal(SIGTTOU, SIG_IGN);  // the shell sets the foreground from the background
    ::tcsetpgrp(STDIN_FILENO, job);
    for (;;) {
        int status = 0;
        if (::waitpid(job, &status, WUNTRACED) != job)
            ::_exit(126);
        if (WIFEXITED(status))
            ::_exit(WEXITSTATUS(status));
        if (WIFSIGNALED(status))
            ::_exit(128 + WTERMSIG(status));
        ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        constexpr char kStopped[] = "[stopped]\r\n";
        [[maybe_unused]] const ssize_t shown = ::write(STDOUT_FILENO, kStopped, sizeof kStopped - 1);
        char go = 0;
        if (::read(resume, &go, 1) != 1)
            ::_exit(126);
        ::tcsetpgrp(STDIN_FILENO, job);
        ::kill(-job, SIGCONT);
    }
}

} // namespace

CliResult CliTest::runOnTerminal(const std::vector<std::string>& args, const std::vector<TerminalStep>& steps,
                                 TerminalSession& session, bool outputOnTerminal)
{
    const auto launch = prepare(args, std::nullopt, std::nullopt);
    if (outputOnTerminal)
        launch->outFd = -2;
    int resume[2];
    if (::pipe(resume) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    int master = -1;
    // The pseudo-terminal becomes the controlling terminal (/dev/tty) of the session; the
    // program's standard streams still go where the other runs send them.
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        ::close(resume[1]);
        runAsForegroundJob([&] { launch->exec(); }, resume[0]);
    }
    ::close(resume[0]);
    if (child < 0) {
        ::close(resume[1]);
        return collect(child, *launch);
    }
    std::size_t next = 0;
    std::size_t searchFrom = 0;
    std::size_t stoppedFrom = 0;
    for (;;) {
        // Steps that wait for nothing, or for what is already there, go first.
        while (next < steps.size()) {
            const TerminalStep& step = steps[next];
            const auto found = session.shown.find(step.waitFor, searchFrom);
            if (found == std::string::npos)
                break;
            searchFrom = found + step.waitFor.size();
            if (step.resume) {
                if (::write(resume[1], "g", 1) != 1)
                    ADD_FAILURE() << "could not resume the program";
            } else if (::write(master, step.keys.data(), step.keys.size()) != ssize_t(step.keys.size())) {
                ADD_FAILURE() << "could not type on the terminal";
            }
            ++next;
        }
        if (!readable(master, 10000)) {
            ADD_FAILURE() << "no progress on the terminal; shown so far: " << session.shown;
            ::kill(child, SIGKILL);
            break;
        }
        char chunk[256];
        const ssize_t got = ::read(master, chunk, sizeof chunk);
        if (got <= 0)
            break;  // the program ended and the terminal closed
        session.shown.append(chunk, std::size_t(got));
        for (std::size_t at; (at = session.shown.find("[stopped]", stoppedFrom)) != std::string::npos;) {
            stoppedFrom = at + 1;
            termios mode{};
            ::tcgetattr(master, &mode);
            session.echoWhenStopped.push_back((mode.c_lflag & ECHO) != 0);
        }
    }
    ::close(resume[1]);
    ::close(master);
    return collect(child, *launch);
}

std::unique_ptr<CliTest::Running> CliTest::start(const std::vector<std::string>& args,
                                                 std::optional<std::string> password)
{
    auto running = std::make_unique<Running>();
    running->launch = prepare(args, password, std::nullopt);
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return running;
    }
    running->launch->outFd = pipeEnds[1];
    running->pid = ::fork();
    if (running->pid == 0) {
        ::setsid();
        running->launch->exec();
    }
    ::close(pipeEnds[1]);
    running->output = pipeEnds[0];
    return running;
}

bool CliTest::waitForOutput(Running& running)
{
    return readable(running.output, 60000);
}

pid_t CliTest::pidOf(const Running& running)
{
    return running.pid;
}

CliResult CliTest::finish(Running& running)
{
    std::string out;
    char chunk[65536];
    for (ssize_t got; (got = ::read(running.output, chunk, sizeof chunk)) > 0;)
        out.append(chunk, std::size_t(got));
    ::close(running.output);
    CliResult result = collect(running.pid, *running.launch);
    result.out = std::move(out);
    return result;
}

uid_t CliTest::runningUser() const
{
    return m_unprivileged ? kUnprivilegedId : ::geteuid();
}

void CliTest::runAsUnprivilegedUser()
{
    if (::geteuid() != 0)
        return;  // an ordinary user already
    m_unprivileged = true;
    for (const fs::path& path : {m_root, m_work, m_temporary})
        if (::chown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
            ADD_FAILURE() << "cannot hand " << path << " over: " << std::strerror(errno);
    // The build folder may lie below one that only root may enter (/root in a CI container):
    // the program runs from a copy in the test's own folder.
    const fs::path copy = m_root / "bin" / "zelmarin-cli";
    fs::create_directory(copy.parent_path());
    fs::copy_file(ZELMARIN_CLI, copy);
    fs::permissions(copy.parent_path(), fs::perms(0755));
    fs::permissions(copy, fs::perms(0755));
    m_program = copy;
}

#else

namespace {

// No run may hang the suite: a program still running after this long is ended. Longer than on
// Linux: under Wine every new name in a folder is looked up by reading the whole folder (its
// names are matched without regard to case), so writing the 10,000 attachments of the limit
// test takes about two minutes where Linux needs under a second.
constexpr DWORD kRunTimeLimitMilliseconds = 360000;

std::wstring wide(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), size);
    return text;
}

// One argument quoted the way the C runtime's command-line parser splits it again.
void appendQuoted(std::wstring& line, const std::wstring& arg)
{
    if (!line.empty())
        line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote is escaped.
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

HANDLE openInheritable(const fs::path& path, bool forWriting)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void closeHandle(HANDLE& handle)
{
    if (handle && handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    handle = nullptr;
}

} // namespace

// Everything CreateProcessW needs, and the process once it runs.
struct CliTest::Launch {
    std::wstring commandLine;
    std::wstring environment;  // NUL-separated, ends with two NULs
    fs::path program, inPath, outPath, errPath, workPath;
    bool closedOutput = false;  // start with no standard output at all
    bool ownOutput = true;      // outPath is the harness's own file, read back after the run
    HANDLE process = nullptr;
    HANDLE output = nullptr;  // the read end of the output pipe of start()
    LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;  // a pseudo-console to run on
    DWORD startError = 0;                               // why spawn failed

    ~Launch()
    {
        closeHandle(process);
        closeHandle(output);
    }

    // Starts the program with the given standard output (a file of its own when null).
    bool spawn(HANDLE standardOutput, DWORD flags)
    {
        HANDLE in = openInheritable(inPath, false);
        HANDLE out = standardOutput;
        if (!out && !closedOutput)
            out = openInheritable(outPath, true);
        HANDLE err = openInheritable(errPath, true);
        bool started = false;
        startError = GetLastError();  // of a handle that could not be opened, if one could not
        if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
            STARTUPINFOEXW startup{};
            startup.StartupInfo.cb = attributes ? sizeof startup : sizeof startup.StartupInfo;
            startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
            startup.StartupInfo.hStdInput = in;
            startup.StartupInfo.hStdOutput = out;
            startup.StartupInfo.hStdError = err;
            startup.lpAttributeList = attributes;
            PROCESS_INFORMATION info{};
            // Wine now and then fails to start a process with an internal error that the next
            // attempt does not meet; a few tries keep that from failing a test.
            for (int attempt = 0; attempt < 5 && !started; ++attempt) {
                if (attempt > 0)
                    Sleep(100);
                started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                         flags | CREATE_UNICODE_ENVIRONMENT, environment.data(), workPath.c_str(),
                                         &startup.StartupInfo, &info) != 0;
                startError = started ? 0 : GetLastError();
                if (startError != ERROR_INTERNAL_ERROR)
                    break;
            }
            if (started) {
                CloseHandle(info.hThread);
                process = info.hProcess;
            }
        }
        closeHandle(in);
        if (out != standardOutput)
            closeHandle(out);
        closeHandle(err);
        return started;
    }

    CliResult collect()
    {
        CliResult result;
        if (!process) {
            ADD_FAILURE() << "could not run " << program.string() << ": error " << startError;
            return result;
        }
        if (WaitForSingleObject(process, kRunTimeLimitMilliseconds) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "still running after " << kRunTimeLimitMilliseconds << " ms: ended";
            TerminateProcess(process, 255);
            WaitForSingleObject(process, INFINITE);
        }
        DWORD status = 0;
        GetExitCodeProcess(process, &status);
        result.status = int(status);
        if (!closedOutput && ownOutput && !output)
            result.out = read(outPath);
        result.err = read(errPath);
        return result;
    }
};

std::unique_ptr<CliTest::Launch> CliTest::prepare(const std::vector<std::string>& args,
                                                  const std::optional<std::string>& password,
                                                  const std::optional<fs::path>& standardInput)
{
    auto launch = std::make_unique<Launch>();
    launch->program = fs::absolute(m_program);
    appendQuoted(launch->commandLine, launch->program.wstring());
    for (const std::string& arg : args)
        appendQuoted(launch->commandLine, wide(arg));
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) {
            if (_wcsnicmp(entry, L"ZELMARIN_PASSWORD=", 18) != 0 && _wcsnicmp(entry, L"TMP=", 4) != 0 &&
                _wcsnicmp(entry, L"TEMP=", 5) != 0) {
                launch->environment += entry;
                launch->environment += L'\0';
            }
        }
        FreeEnvironmentStringsW(block);
    }
    if (password) {
        launch->environment += L"ZELMARIN_PASSWORD=" + wide(*password);
        launch->environment += L'\0';
    }
    for (const wchar_t* name : {L"TMP=", L"TEMP="}) {
        launch->environment += name + m_temporary.wstring();
        launch->environment += L'\0';
    }
    launch->environment += L'\0';
    launch->inPath = standardInput ? fs::absolute(*standardInput) : fs::path(L"NUL");
    launch->outPath = m_root / "stdout";
    launch->errPath = m_root / "stderr";
    launch->workPath = m_work;
    if (m_overrideOutput) {
        launch->ownOutput = false;
        if (m_outputOverride)
            launch->outPath = *m_outputOverride;
        else
            launch->closedOutput = true;
    }
    return launch;
}

CliResult CliTest::run(const std::vector<std::string>& args, std::optional<std::string> password,
                       const std::optional<fs::path>& standardInput)
{
    const auto launch = prepare(args, password, standardInput);
    // No console: a password prompt can never wait for anyone.
    launch->spawn(nullptr, DETACHED_PROCESS);
    return launch->collect();
}

namespace {

// What a console showed, from the escape sequences a pseudo-console sends: cursor moves to
// the right (how it draws spaces) become spaces, every other sequence goes.
std::string renderConsole(std::string_view raw)
{
    std::string shown;
    for (std::size_t at = 0; at < raw.size(); ++at) {
        if (raw[at] != '\x1B') {
            shown += raw[at];
            continue;
        }
        if (at + 1 < raw.size() && raw[at + 1] == '[') {
            std::size_t end = at + 2;
            while (end < raw.size() && !(raw[end] >= '@' && raw[end] <= '~'))
                ++end;
            if (end < raw.size() && raw[end] == 'C') {
                const std::string count(raw.substr(at + 2, end - at - 2));
                shown.append(count.empty() ? 1 : std::size_t(std::stoul(count)), ' ');
            }
            at = end;
        } else if (at + 1 < raw.size() && raw[at + 1] == ']') {
            const std::size_t end = raw.find('\x07', at);  // a title: up to BEL
            at = end == std::string_view::npos ? raw.size() : end;
        } else {
            ++at;
        }
    }
    return shown;
}

} // namespace

CliResult CliTest::runOnTerminal(const std::vector<std::string>& args,
                                 const std::vector<std::pair<std::string, std::string>>& promptsAndAnswers,
                                 std::string& shown)
{
    const auto launch = prepare(args, std::nullopt, std::nullopt);
    HANDLE keysRead = nullptr, keysWrite = nullptr, screenRead = nullptr, screenWrite = nullptr;
    HPCON console = nullptr;
    if (!CreatePipe(&keysRead, &keysWrite, nullptr, 0) || !CreatePipe(&screenRead, &screenWrite, nullptr, 0) ||
        FAILED(CreatePseudoConsole(COORD{200, 50}, keysRead, screenWrite, 0, &console))) {
        ADD_FAILURE() << "no pseudo-console: error " << GetLastError();
        return {};
    }
    // The console has its own copies now.
    closeHandle(keysRead);
    closeHandle(screenWrite);
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    InitializeProcThreadAttributeList(list, 1, 0, &size);
    UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof console, nullptr, nullptr);
    launch->attributes = list;
    launch->spawn(nullptr, EXTENDED_STARTUPINFO_PRESENT);

    std::string raw;
    std::size_t next = 0;
    std::size_t searchFrom = 0;
    for (int idle = 0; launch->process && idle < 3000;) {
        while (next < promptsAndAnswers.size()) {
            shown = renderConsole(raw);
            const auto& [prompt, answer] = promptsAndAnswers[next];
            const auto found = shown.find(prompt, searchFrom);
            if (found == std::string::npos)
                break;
            searchFrom = found + prompt.size();
            const std::string keys = answer + "\r";  // Enter
            DWORD written = 0;
            if (!WriteFile(keysWrite, keys.data(), DWORD(keys.size()), &written, nullptr) || written != keys.size())
                ADD_FAILURE() << "could not type on the console";
            ++next;
        }
        DWORD available = 0;
        if (PeekNamedPipe(screenRead, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            char chunk[4096];
            DWORD got = 0;
            if (ReadFile(screenRead, chunk, sizeof chunk, &got, nullptr))
                raw.append(chunk, got);
            idle = 0;
            continue;
        }
        if (WaitForSingleObject(launch->process, 10) == WAIT_OBJECT_0)
            break;
        ++idle;  // thirty seconds without progress end it below (a loaded Wine starts consoles slowly)
    }
    if (launch->process && WaitForSingleObject(launch->process, 0) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "no progress on the console; shown so far: " << renderConsole(raw);
        TerminateProcess(launch->process, 255);
    }
    ClosePseudoConsole(console);
    closeHandle(keysWrite);
    closeHandle(screenRead);
    shown = renderConsole(raw);
    return launch->collect();
}

std::unique_ptr<CliTest::Running> CliTest::start(const std::vector<std::string>& args,
                                                 std::optional<std::string> password)
{
    auto running = std::make_unique<Running>();
    running->launch = prepare(args, password, std::nullopt);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        ADD_FAILURE() << "no pipe";
        return running;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    running->launch->output = readEnd;
    // The console, if any, stays shared so that Ctrl-C can reach the program.
    running->launch->spawn(writeEnd, 0);
    closeHandle(writeEnd);
    return running;
}

bool CliTest::waitForOutput(Running& running)
{
    for (int waited = 0; waited < 60000; waited += 10) {
        DWORD available = 0;
        if (!PeekNamedPipe(running.launch->output, nullptr, 0, nullptr, &available, nullptr))
            return false;
        if (available > 0)
            return true;
        Sleep(10);
    }
    return false;
}

bool CliTest::takeNewConsole()
{
    // Whatever console the tests were started with (none, or one that takes no events) is
    // let go: a new one takes them.
    FreeConsole();
    static const bool ignoring = SetConsoleCtrlHandler([](DWORD) -> BOOL { return TRUE; }, TRUE) != 0;
    return AllocConsole() != 0 && ignoring;
}

bool CliTest::pressCtrlC()
{
    return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
}

bool CliTest::endsUndrained(Running& running)
{
    return running.launch->process && WaitForSingleObject(running.launch->process, 60000) == WAIT_OBJECT_0;
}

CliResult CliTest::finish(Running& running)
{
    std::string out;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(running.launch->output, chunk, sizeof chunk, &got, nullptr) && got > 0)
        out.append(chunk, got);
    CliResult result = running.launch->collect();
    result.out = std::move(out);
    return result;
}

#endif

fs::path utf8Path(std::string_view name)
{
    return fs::path(std::u8string(name.begin(), name.end()));
}

std::string utf8Name(const fs::path& path)
{
    const std::u8string name = path.generic_u8string();
    return {name.begin(), name.end()};
}

std::string shownName(const fs::path& path)
{
    const std::u8string name = fs::path(path).make_preferred().u8string();
    return {name.begin(), name.end()};
}

std::string withLineBreaks(std::string_view text)
{
#ifdef _WIN32
    std::string crlf;
    for (const char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
#else
    return std::string(text);
#endif
}

fs::path CliTest::write(const std::string& name, std::string_view bytes)
{
    const fs::path path = m_work / utf8Path(name);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

fs::path CliTest::folder(const std::string& name)
{
    fs::create_directories(m_work / utf8Path(name));
    return m_work / utf8Path(name);
}

std::string CliTest::read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::optional<std::string> CliTest::makeSymlink(const fs::path& target, const fs::path& link)
{
#ifdef _WIN32
    // The C++ library of this toolchain makes no links on Windows; the system call can.
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        return "CreateSymbolicLinkW failed with error " + std::to_string(GetLastError());
    if (!fs::is_symlink(link))
        return "the C++ library of this toolchain does not see the link CreateSymbolicLinkW made";
    return std::nullopt;
#else
    std::error_code error;
    fs::create_symlink(target, link, error);
    if (error)
        return error.message();
    return std::nullopt;
#endif
}

std::set<std::string> CliTest::listFiles(const fs::path& folder)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            files.insert(utf8Name(fs::relative(entry.path(), folder)));
    return files;
}

std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    const auto span = asBytes(text);
    return {span.begin(), span.end()};
}

std::string textOf(const std::vector<std::uint8_t>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::vector<std::uint8_t> encipher(std::vector<std::uint8_t> container, std::string_view password)
{
    TBlowfish cipher;
    cipher.SetKey(asBytes(password));
    cipher.EncryptBuffer(container);
    return container;
}

std::vector<std::uint8_t> decipher(std::vector<std::uint8_t> data, std::string_view password)
{
    TBlowfish cipher;
    cipher.SetKey(asBytes(password));
    cipher.DecryptBuffer(data);
    return data;
}

} // namespace zelmarin::cli::test
