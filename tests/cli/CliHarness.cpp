#include "CliHarness.h"

#include "crypto/blowfish.h"

#include <fcntl.h>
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

CliResult CliTest::run(const std::vector<std::string>& args, std::optional<std::string> password,
                       const std::optional<fs::path>& standardInput)
{
    // Everything the child needs is built before fork.
    std::vector<std::string> argStrings{ZELMARIN_CLI};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        if (!std::string_view(*e).starts_with("ZELMARIN_PASSWORD="))
            envStrings.emplace_back(*e);
    }
    if (password)
        envStrings.push_back("ZELMARIN_PASSWORD=" + *password);
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string inPath = standardInput ? standardInput->string() : "/dev/null";
    const std::string outPath = (m_root / "stdout").string();
    const std::string errPath = (m_root / "stderr").string();
    const std::string workPath = m_work.string();

    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();  // no controlling terminal: a password prompt can never wait for anyone
        const int in = ::open(inPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::chdir(workPath.c_str()) != 0)
            ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (m_fileSizeLimit) {
            std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
            const rlimit limit{*m_fileSizeLimit, *m_fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    CliResult result;
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "could not run " << ZELMARIN_CLI;
        return result;
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = read(outPath);
    result.err = read(errPath);
    return result;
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
