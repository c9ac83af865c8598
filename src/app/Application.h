// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

namespace zelmarin {

// The program's application object. Every command is already guarded where it is connected;
// notify() is the last line of defence for an error from any other event handler, so that it
// is shown by the general error report instead of ending the program.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace zelmarin
