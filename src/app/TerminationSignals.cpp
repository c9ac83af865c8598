// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <array>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zelmarin {

#ifdef Q_OS_UNIX
namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// A signal handler may do next to nothing; it only wakes the event loop through this pipe.
int g_wakeRead = -1;
int g_wakeWrite = -1;
// What each signal did before; put back when the handlers are taken down.
std::array<struct sigaction, kSignals.size()> g_previous{};
std::array<bool, kSignals.size()> g_handled{};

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
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        g_handled[i] = false;
        if (::sigaction(kSignals[i], nullptr, &g_previous[i]) != 0)
            continue;
        // A signal ignored when we started stays ignored: "nohup zelmarin &" asks that a
        // hang-up of the terminal leave the window open.
        if (g_previous[i].sa_handler == SIG_IGN)
            continue;
        g_handled[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (g_handled[i])
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        g_handled[i] = false;
    }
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
