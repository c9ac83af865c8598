#include "cli/TerminalPrompt.h"

#include "cli/CliError.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <iterator>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace zelmarin::cli {

#ifdef _WIN32

std::optional<std::string> promptHidden(const std::string& prompt)
{
    const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (output == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
        CloseHandle(input);
        if (output != INVALID_HANDLE_VALUE)
            CloseHandle(output);
        return std::nullopt;
    }
    DWORD count = 0;
    WriteConsoleA(output, prompt.data(), DWORD(prompt.size()), &count, nullptr);
    SetConsoleMode(input, (mode & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
    std::wstring line;
    wchar_t c = 0;
    bool complete = false;
    while (ReadConsoleW(input, &c, 1, &count, nullptr) && count == 1) {
        if (c == L'\n') {
            complete = true;
            break;
        }
        if (c != L'\r')
            line.push_back(c);
    }
    SetConsoleMode(input, mode);
    WriteConsoleA(output, "\r\n", 2, &count, nullptr);
    CloseHandle(output);
    CloseHandle(input);
    if (!complete)
        throw CliError("no password entered");
    const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), utf8.data(), size, nullptr, nullptr);
    SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
    return utf8;
}

#else

namespace {

// An interrupt while echo is off must not leave the user's terminal without echo.
int g_ttyFd = -1;
termios g_savedMode{};

extern "C" void restoreTerminalAndDie(int signal)
{
    tcsetattr(g_ttyFd, TCSAFLUSH, &g_savedMode);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

class EchoOff {
public:
    explicit EchoOff(int fd)
    {
        g_ttyFd = fd;
        termios quiet = g_savedMode;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;  // still show that Enter was taken
        struct sigaction action{};
        action.sa_handler = restoreTerminalAndDie;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i)
            sigaction(kRestoringSignals[i], &action, &m_previous[i]);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    ~EchoOff()
    {
        tcsetattr(g_ttyFd, TCSAFLUSH, &g_savedMode);
        for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i)
            sigaction(kRestoringSignals[i], &m_previous[i], nullptr);
        g_ttyFd = -1;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    struct sigaction m_previous[std::size(kRestoringSignals)]{};
};

} // namespace

std::optional<std::string> promptHidden(const std::string& prompt)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    if (tcgetattr(fd, &g_savedMode) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::string line;
    bool complete = false;
    {
        EchoOff quiet(fd);
        // A prompt that cannot be shown is no reason not to read the answer.
        [[maybe_unused]] const ssize_t shown = ::write(fd, prompt.data(), prompt.size());
        char c = 0;
        for (;;) {
            const ssize_t got = ::read(fd, &c, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            if (c == '\n') {
                complete = true;
                break;
            }
            line.push_back(c);
        }
    }
    ::close(fd);
    if (!complete)
        throw CliError("no password entered");
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

#endif

} // namespace zelmarin::cli
