// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

namespace zelmarin {

// Ends the program as its own Exit does when the system asks it to stop (SIGTERM, SIGINT,
// SIGHUP, and SIGQUIT, Ctrl-\ in a terminal): the main window is closed with its close query,
// so the setting is written and no attachment is left behind in the temporary folder. Without
// it such a signal would end the process on the spot (SIGQUIT with an attempt at a core dump).
// A signal that was ignored when the program started (nohup) stays ignored. On systems without
// these signals it does nothing.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance at a time. They are taken down with it.
    explicit TerminationSignals(QWidget* mainWindow);
    ~TerminationSignals() override;

private:
    void closeMainWindow();

    QWidget* m_mainWindow;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace zelmarin
