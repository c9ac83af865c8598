#include "app/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <array>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zelmarin {

#ifdef Q_OS_UNIX
namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

// A signal handler may do next to nothing; it only wakes the event loop through this pipe.
int g_wakeRead = -1;
int g_wakeWrite = -1;

extern "C" void wakeOnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_wakeWrite, &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QWidget* mainWindow)
    : QObject(mainWindow)
    , m_mainWindow(mainWindow)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_wakeRead = ends[0];
    g_wakeWrite = ends[1];
    m_notifier = new QSocketNotifier(g_wakeRead, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::closeMainWindow);
    struct sigaction action {};
    action.sa_handler = wakeOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (const int signal : kSignals)
        std::signal(signal, SIG_DFL);
    ::close(g_wakeRead);
    ::close(g_wakeWrite);
    g_wakeRead = g_wakeWrite = -1;
}

void TerminationSignals::closeMainWindow()
{
    char bytes[16];
    while (::read(g_wakeRead, bytes, sizeof bytes) > 0) {
    }
    // A close the window refuses (its folder could not be removed) leaves the program
    // running, as it does for the close box; the next signal tries again.
    if (m_mainWindow->close())
        QCoreApplication::quit();
}

#else

TerminationSignals::TerminationSignals(QWidget* mainWindow)
    : QObject(mainWindow)
    , m_mainWindow(mainWindow)
{
}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::closeMainWindow() {}

#endif

} // namespace zelmarin
