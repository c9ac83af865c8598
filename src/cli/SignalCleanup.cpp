#include "cli/SignalCleanup.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <termios.h>
#include <unistd.h>
#endif

namespace zelmarin::cli {

namespace {

// Paths of the live temporary files; empty slots are reused. The handler only reads it, and
// it changes only while the termination signals are blocked, so the handler never sees it
// half changed.
std::vector<char*> g_temporaryFiles;

#ifndef _WIN32
constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

struct TerminalState {
    int fd = -1;
    termios saved{};
    termios quiet{};
    char prompt[128]{};
    std::size_t promptSize = 0;
    struct sigaction previousStop{};
};
TerminalState g_terminal;
volatile std::sig_atomic_t g_promptRestarts = 0;

// Blocks the termination signals (and Ctrl-Z) for its lifetime.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kTerminationSignals)
            sigaddset(&held, signal);
        sigaddset(&held, SIGTSTP);
        sigprocmask(SIG_BLOCK, &held, &m_previous);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &m_previous, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t m_previous;
};

extern "C" void onTermination(int signal)
{
    if (g_terminal.fd >= 0)
        tcsetattr(g_terminal.fd, TCSAFLUSH, &g_terminal.saved);
    for (char* path : g_temporaryFiles)
        if (path)
            unlink(path);
    // The signal is blocked while this runs; it ends the program with its default action as
    // soon as the handler returns.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

extern "C" void onStop(int)
{
    const int savedErrno = errno;
    tcsetattr(g_terminal.fd, TCSAFLUSH, &g_terminal.saved);
    struct sigaction ours{};
    sigaction(SIGTSTP, nullptr, &ours);
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here until fg
    sigaction(SIGTSTP, &ours, nullptr);
    tcsetattr(g_terminal.fd, TCSAFLUSH, &g_terminal.quiet);
    [[maybe_unused]] const ssize_t shown = write(g_terminal.fd, g_terminal.prompt, g_terminal.promptSize);
    g_promptRestarts = g_promptRestarts + 1;
    errno = savedErrno;
}
#else
// Control events are handled on a thread of their own: the list changes under this lock,
// which the handler takes and never gives back, so nothing is registered after it deleted.
struct TemporaryFilesLock {
    TemporaryFilesLock() { InitializeCriticalSection(&section); }
    CRITICAL_SECTION section;
};
TemporaryFilesLock g_temporaryFilesLock;
HANDLE g_hiddenInput = nullptr;
DWORD g_savedInputMode = 0;

class SignalsHeld {
public:
    SignalsHeld() { EnterCriticalSection(&g_temporaryFilesLock.section); }
    ~SignalsHeld() { LeaveCriticalSection(&g_temporaryFilesLock.section); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

BOOL WINAPI onControlEvent(DWORD)
{
    EnterCriticalSection(&g_temporaryFilesLock.section);
    if (g_hiddenInput)
        SetConsoleMode(g_hiddenInput, g_savedInputMode);
    // Every event ends the program: after a close, log-off or shut-down Windows would end it
    // anyway, a few seconds later.
    for (char* path : g_temporaryFiles) {
        if (!path)
            continue;
        // The file may still be open: the temporary files are opened for sharing deletion,
        // so it goes as soon as the process ends and closes it.
        wchar_t wide[MAX_PATH * 4];
        if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, MAX_PATH * 4) > 0)
            DeleteFileW(wide);
    }
    TerminateProcess(GetCurrentProcess(), DWORD(STATUS_CONTROL_C_EXIT));
    return TRUE;
}
#endif

} // namespace

void installSignalCleanup()
{
#ifdef _WIN32
    SetConsoleCtrlHandler(onControlEvent, TRUE);
#else
    struct sigaction action{};
    action.sa_handler = onTermination;
    // One cleanup at a time: a second signal waits until the first has deleted everything.
    sigemptyset(&action.sa_mask);
    for (const int signal : kTerminationSignals)
        sigaddset(&action.sa_mask, signal);
    sigaddset(&action.sa_mask, SIGTSTP);
    for (const int signal : kTerminationSignals) {
        struct sigaction previous{};
        sigaction(signal, nullptr, &previous);
        if (previous.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
#endif
}

TemporaryFileRegistration::TemporaryFileRegistration(const std::string& path)
{
    char* copy = new char[path.size() + 1];
    std::memcpy(copy, path.c_str(), path.size() + 1);
    SignalsHeld held;
    for (m_slot = 0; m_slot < g_temporaryFiles.size(); ++m_slot)
        if (!g_temporaryFiles[m_slot])
            break;
    if (m_slot == g_temporaryFiles.size()) {
        try {
            g_temporaryFiles.push_back(copy);
        } catch (...) {
            delete[] copy;
            throw;
        }
    } else {
        g_temporaryFiles[m_slot] = copy;
    }
}

TemporaryFileRegistration::~TemporaryFileRegistration()
{
    char* path = nullptr;
    {
        SignalsHeld held;
        path = g_temporaryFiles[m_slot];
        g_temporaryFiles[m_slot] = nullptr;
    }
    delete[] path;
}

#ifndef _WIN32

HiddenInputTerminal::HiddenInputTerminal(int fd, const std::string& prompt)
{
    termios saved{};
    if (tcgetattr(fd, &saved) != 0)
        return;
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL;  // still show that Enter was taken
    {
        SignalsHeld held;
        g_terminal.fd = fd;
        g_terminal.saved = saved;
        g_terminal.quiet = quiet;
        g_terminal.promptSize = std::min(prompt.size(), sizeof g_terminal.prompt);
        std::memcpy(g_terminal.prompt, prompt.data(), g_terminal.promptSize);
        struct sigaction action{};
        action.sa_handler = onStop;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTSTP, &action, &g_terminal.previousStop);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    m_active = true;
}

int HiddenInputTerminal::restarts() const
{
    return g_promptRestarts;
}

HiddenInputTerminal::~HiddenInputTerminal()
{
    if (!m_active)
        return;
    SignalsHeld held;
    tcsetattr(g_terminal.fd, TCSAFLUSH, &g_terminal.saved);
    sigaction(SIGTSTP, &g_terminal.previousStop, nullptr);
    g_terminal.fd = -1;
}

#endif

#ifdef _WIN32

HiddenConsoleInput::HiddenConsoleInput(void* input, unsigned long savedMode)
{
    SignalsHeld held;
    g_hiddenInput = input;
    g_savedInputMode = savedMode;
    SetConsoleMode(input, (savedMode & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
}

HiddenConsoleInput::~HiddenConsoleInput()
{
    SignalsHeld held;
    SetConsoleMode(g_hiddenInput, g_savedInputMode);
    g_hiddenInput = nullptr;
}

#endif

} // namespace zelmarin::cli
