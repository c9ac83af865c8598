#include "CliHarness.h"

#include "crypto/blowfish.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace zelmarin::cli::test {

namespace {

std::span<const std::uint8_t> asBytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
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

    // Sets up the standard streams and the folder, then runs the program; never returns.
    [[noreturn]] void exec()
    {
        const int in = ::open(inPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::chdir(workPath.c_str()) != 0)
            ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (fileSizeLimit) {
            std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
            const rlimit limit{*fileSizeLimit, *fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
};

std::unique_ptr<CliTest::Launch> CliTest::prepare(const std::vector<std::string>& args,
                                                  const std::optional<std::string>& password,
                                                  const std::optional<fs::path>& standardInput)
{
    auto launch = std::make_unique<Launch>();
    launch->argStrings.push_back(ZELMARIN_CLI);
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
    const auto launch = prepare(args, std::nullopt, std::nullopt);
    int master = -1;
    // The pseudo-terminal becomes the child's controlling terminal (/dev/tty); its standard
    // streams still go where the other runs send them.
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        // A descriptor of the terminal stays open until the program ends, so that the other
        // side does not see a hang-up while the program has not opened /dev/tty yet.
        [[maybe_unused]] const int keepOpen = ::dup(STDIN_FILENO);
        launch->exec();
    }
    if (child < 0)
        return collect(child, *launch);
    std::size_t next = 0;
    std::size_t searchFrom = 0;
    for (;;) {
        pollfd watch{master, POLLIN, 0};
        if (::poll(&watch, 1, 10000) <= 0) {
            ADD_FAILURE() << "no progress on the terminal; shown so far: " << shown;
            ::kill(child, SIGKILL);
            break;
        }
        char chunk[256];
        const ssize_t got = ::read(master, chunk, sizeof chunk);
        if (got <= 0)
            break;  // the program ended and the terminal closed
        shown.append(chunk, std::size_t(got));
        if (next < promptsAndAnswers.size()) {
            const auto found = shown.find(promptsAndAnswers[next].first, searchFrom);
            if (found != std::string::npos) {
                searchFrom = found + promptsAndAnswers[next].first.size();
                const std::string typed = promptsAndAnswers[next].second + "\n";
                if (::write(master, typed.data(), typed.size()) != ssize_t(typed.size()))
                    ADD_FAILURE() << "could not type on the terminal";
                ++next;
            }
        }
    }
    ::close(master);
    return collect(child, *launch);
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
