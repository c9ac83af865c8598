#include "CliHarness.h"

#include "crypto/blowfish.h"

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
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

extern char** environ;

namespace zelmarin::cli::test {

namespace {

std::span<const std::uint8_t> asBytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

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

void CliTest::SetUp()
{
    const fs::path base = fs::temp_directory_path() / "zelmarin-cli-test-XXXXXX";
    std::string pattern = base.string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    m_root = pattern;
    m_work = m_root / "work";
    fs::create_directory(m_work);
}

void CliTest::TearDown()
{
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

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
            std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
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

CliTest::Running::Running() = default;
CliTest::Running::~Running() = default;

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
        if (!std::string_view(*e).starts_with("ZELMARIN_PASSWORD="))
            launch->envStrings.emplace_back(*e);
    }
    if (password)
        launch->envStrings.push_back("ZELMARIN_PASSWORD=" + *password);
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

void CliTest::runAsUnprivilegedUser()
{
    if (::geteuid() != 0)
        return;  // an ordinary user already
    m_unprivileged = true;
    for (const fs::path& path : {m_root, m_work})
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

fs::path CliTest::write(const std::string& name, std::string_view bytes)
{
    const fs::path path = m_work / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

fs::path CliTest::folder(const std::string& name)
{
    fs::create_directories(m_work / name);
    return m_work / name;
}

std::string CliTest::read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::set<std::string> CliTest::listFiles(const fs::path& folder)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            files.insert(fs::relative(entry.path(), folder).string());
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
