// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SignalCleanup.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <utility>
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

#ifndef _WIN32
// The live temporary files, each a name in an open folder; empty slots are reused. The handler
// only reads the list, and it changes only while the termination signals are blocked, so the
// handler never sees it half changed.
struct TemporaryFile {
    int folder = -1;
    char* name = nullptr;
};
std::vector<TemporaryFile> g_temporaryFiles;

// Signals that arrive from outside (or from a timer) and end the program; they wait while a
// step is done whole.
constexpr int kTerminationSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE, SIGALRM,
                                       SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};
// Signals of a fault in the program itself: they cannot wait, but the files still go.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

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

sigset_t heldSignals()
{
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kTerminationSignals)
        sigaddset(&held, signal);
    sigaddset(&held, SIGTSTP);
    return held;
}

extern "C" void onTermination(int signal)
{
    if (g_terminal.fd >= 0)
        tcsetattr(g_terminal.fd, TCSAFLUSH, &g_terminal.saved);
    for (const TemporaryFile& file : g_temporaryFiles)
        if (file.name)
            unlinkat(file.folder, file.name, 0);
    // The signal is blocked while this runs; it ends the program with its default action as
    // soon as the handler returns (a crash signal by the same fault, raised again).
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
// Paths of the live temporary files; empty slots are reused.
std::vector<char*> g_temporaryFiles;

// Control events are handled on a thread of their own: the list changes under this lock,
// which the handler takes and never gives back, so nothing is registered after it deleted.
struct TemporaryFilesLock {
    TemporaryFilesLock() { InitializeCriticalSection(&section); }
    CRITICAL_SECTION section;
};
TemporaryFilesLock g_temporaryFilesLock;
HANDLE g_hiddenInput = nullptr;
DWORD g_savedInputMode = 0;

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
    // A crash by stack overflow has no stack left to run the handler on: it gets one of its own.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action{};
    action.sa_handler = onTermination;
    action.sa_flags = SA_ONSTACK;
    // One cleanup at a time: a second signal waits until the first has deleted everything.
    action.sa_mask = heldSignals();
    auto install = [&](int signal) {
        struct sigaction previous{};
        sigaction(signal, nullptr, &previous);
        if (previous.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    };
    for (const int signal : kTerminationSignals)
        install(signal);
    for (const int signal : kCrashSignals)
        install(signal);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

namespace {

template <typename Entry>
std::size_t registerEntry(std::vector<Entry>& list, Entry entry, bool (*isFree)(const Entry&))
{
    TerminationSignalsHeld held;
    std::size_t slot = 0;
    for (; slot < list.size(); ++slot)
        if (isFree(list[slot]))
            break;
    if (slot == list.size())
        list.push_back(entry);  // may throw: the caller still owns the entry's storage
    else
        list[slot] = entry;
    return slot;
}

char* copyOf(const std::string& text)
{
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

#ifdef _WIN32
TemporaryFileRegistration::TemporaryFileRegistration(const std::string& path)
{
    char* copy = copyOf(path);
    try {
        m_slot = registerEntry<char*>(g_temporaryFiles, copy, [](char* const& entry) { return entry == nullptr; });
    } catch (...) {
        delete[] copy;
        throw;
    }
}

TemporaryFileRegistration::~TemporaryFileRegistration()
{
    char* path = nullptr;
    {
        TerminationSignalsHeld held;
        path = std::exchange(g_temporaryFiles[m_slot], nullptr);
    }
    delete[] path;
}
#else
TemporaryFileRegistration::TemporaryFileRegistration(int folder, const std::string& name)
{
    TemporaryFile entry{folder, copyOf(name)};
    try {
        m_slot = registerEntry<TemporaryFile>(g_temporaryFiles, entry,
                                              [](const TemporaryFile& file) { return file.name == nullptr; });
    } catch (...) {
        delete[] entry.name;
        throw;
    }
}

TemporaryFileRegistration::~TemporaryFileRegistration()
{
    char* name = nullptr;
    {
        TerminationSignalsHeld held;
        name = std::exchange(g_temporaryFiles[m_slot].name, nullptr);
    }
    delete[] name;
}
#endif

#ifdef _WIN32
TerminationSignalsHeld::TerminationSignalsHeld()
{
    EnterCriticalSection(&g_temporaryFilesLock.section);
}

TerminationSignalsHeld::~TerminationSignalsHeld()
{
    LeaveCriticalSection(&g_temporaryFilesLock.section);
}
#else
TerminationSignalsHeld::TerminationSignalsHeld()
{
    const sigset_t held = heldSignals();
    sigprocmask(SIG_BLOCK, &held, &m_previous);
}

TerminationSignalsHeld::~TerminationSignalsHeld()
{
    sigprocmask(SIG_SETMASK, &m_previous, nullptr);
}
#endif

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
        TerminationSignalsHeld held;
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
    TerminationSignalsHeld held;
    tcsetattr(g_terminal.fd, TCSAFLUSH, &g_terminal.saved);
    sigaction(SIGTSTP, &g_terminal.previousStop, nullptr);
    g_terminal.fd = -1;
}

#endif

#ifdef _WIN32

HiddenConsoleInput::HiddenConsoleInput(void* input, unsigned long savedMode)
{
    TerminationSignalsHeld held;
    g_hiddenInput = input;
    g_savedInputMode = savedMode;
    SetConsoleMode(input, (savedMode & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
}

HiddenConsoleInput::~HiddenConsoleInput()
{
    TerminationSignalsHeld held;
    SetConsoleMode(g_hiddenInput, g_savedInputMode);
    g_hiddenInput = nullptr;
}

#endif

} // namespace zelmarin::cli
