// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/BackgroundWork.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <mutex>
#include <thread>

namespace zelmarin {

namespace {

// The bar counts in thousandths: QProgressDialog takes an int, a message up to 2 GiB.
constexpr int kSteps = 1000;
constexpr int kRefreshMs = 100;

std::mutex g_hookMutex;
std::function<void(BackgroundWork&, std::uint64_t)> g_advanceHook;

// Input a person gives the window; it waits while the work runs, so that no second command
// starts beside it. Closing the window is no input: it asks whether to stop.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: return true;
    default: return false;
    }
}

// The window a receiver belongs to: a widget's own, or for an action or shortcut its parent's.
const QWidget* windowOf(const QObject* object)
{
    for (; object; object = object->parent())
        if (object->isWidgetType())
            return static_cast<const QWidget*>(object)->window();
    return nullptr;
}

} // namespace

BackgroundWork::BackgroundWork(QWidget* window, const QString& what, std::uint64_t total)
    : QObject(window), m_window(window), m_what(what), m_total(total)
{
}

BackgroundWork::~BackgroundWork() { delete m_progress; }

void BackgroundWork::setAdvanceHook(std::function<void(BackgroundWork&, std::uint64_t)> hook)
{
    const std::lock_guard lock(g_hookMutex);
    g_advanceHook = std::move(hook);
}

void BackgroundWork::advance(std::uint64_t bytes)
{
    const std::uint64_t done = m_done += bytes;
    std::function<void(BackgroundWork&, std::uint64_t)> hook;
    {
        const std::lock_guard lock(g_hookMutex);
        hook = g_advanceHook;
    }
    if (hook)
        hook(*this, done);
    throwIfCancelled();
}

void BackgroundWork::throwIfCancelled() const
{
    if (m_cancelled)
        throw WorkCancelled();
}

BackgroundWork::Outcome BackgroundWork::run(const std::function<void(BackgroundWork&)>& job)
{
    QEventLoop loop;
    std::exception_ptr error;
    std::thread thread([&] {
        try {
            job(*this);
        } catch (...) {
            error = std::current_exception();
        }
        // Queued: it is carried out by the loop below, however soon the job ends.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    qApp->installEventFilter(this);
    QTimer show;
    show.setSingleShot(true);
    connect(&show, &QTimer::timeout, this, [this] { showProgress(); });
    show.start(kShowAfterMs);
    QTimer refresh;
    connect(&refresh, &QTimer::timeout, this, [this] { updateProgress(); });
    refresh.start(kRefreshMs);
    loop.exec();
    thread.join();
    qApp->removeEventFilter(this);
    delete m_progress;
    m_progress = nullptr;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const WorkCancelled&) {
            return Outcome::Cancelled;
        }
    }
    return Outcome::Done;
}

void BackgroundWork::showProgress()
{
    if (m_progress || !m_window)
        return;
    // Modeless: the window behind must still take a close, and the tray its Exit.
    m_progress = new QProgressDialog(m_what, QStringLiteral("Cancel"), 0, m_total > 0 ? kSteps : 0, m_window);
    m_progress->setObjectName(QStringLiteral("WorkProgress"));
    m_progress->setWindowTitle(QStringLiteral("Zelmarin"));
    m_progress->setAccessibleName(m_what);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(0);
    connect(m_progress, &QProgressDialog::canceled, this, [this] { cancel(); });
    updateProgress();
    m_progress->show();
}

void BackgroundWork::updateProgress()
{
    if (!m_progress || m_total == 0)
        return;
    const std::uint64_t done = std::min<std::uint64_t>(m_done, m_total);
    m_progress->setValue(int(done * kSteps / m_total));
}

bool BackgroundWork::eventFilter(QObject* watched, QEvent* event)
{
    if (isUserInput(event->type()) && m_window && windowOf(watched) == m_window) {
        event->ignore();
        return true;
    }
    return false;
}

} // namespace zelmarin
