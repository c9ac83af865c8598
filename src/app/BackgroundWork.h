// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>

class QProgressDialog;
class QWidget;

namespace zelmarin {

// Thrown on the work's thread once the user has cancelled; run() turns it into Cancelled.
class WorkCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// Long work off the GUI thread, so that the window goes on answering and repainting: run()
// starts the job on a thread of its own and returns when it has ended. Meanwhile input to the
// window waits (it is not taken; a close still arrives, for the window to ask about), and once
// the work has lasted kShowAfterMs a progress dialog says what it does, how far it is, and
// offers Cancel.
class BackgroundWork : public QObject {
public:
    enum class Outcome { Done, Cancelled };
    static constexpr int kShowAfterMs = 500;

    // what: the progress dialog's text ("Decrypting letter.zlm..."); total: the bytes the job
    // goes through (0: unknown, the bar only moves).
    BackgroundWork(QWidget* window, const QString& what, std::uint64_t total);
    ~BackgroundWork() override;

    // Runs job on its own thread until it ends. An exception of the job is rethrown here;
    // WorkCancelled (from advance) gives Cancelled.
    Outcome run(const std::function<void(BackgroundWork&)>& job);

    // For the job, on its thread: `bytes` more are done (written, or taken in). Throws
    // WorkCancelled once the user has cancelled, so that the job stops at its next piece.
    void advance(std::uint64_t bytes);
    // Throws WorkCancelled once cancelled: the job's last check before it commits a result.
    void throwIfCancelled() const;
    // Any thread: asks the job to stop at its next piece.
    void cancel() { m_cancelled = true; }

    // Called on the work's thread at every advance with the bytes done so far (after they
    // are counted, before the check for a cancel): lets a test slow the work down, or cancel
    // at a chosen point. Empty: none.
    static void setAdvanceHook(std::function<void(BackgroundWork&, std::uint64_t done)> hook);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showProgress();
    void updateProgress();

    QPointer<QWidget> m_window;
    QString m_what;
    std::uint64_t m_total;
    std::atomic<std::uint64_t> m_done{0};
    std::atomic<bool> m_cancelled{false};
    QProgressDialog* m_progress = nullptr;
};

} // namespace zelmarin
