// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"

#include "app/CommandGuard.h"
#ifndef Q_OS_WIN
#include "components/AccessiblePositions.h"
#endif

namespace zelmarin {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Zelmarin"));
    setOrganizationName(QStringLiteral("Quorval"));
#ifndef Q_OS_WIN
    // Windows' own accessibility already counts in device pixels.
    answerAccessibilityInDevicePixels();
#endif
}

// An exception escaping any event handler is caught here and reported over the active window
// instead of ending the program; returning false tells Qt the event went unhandled.
bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentException(activeWindow());
        return false;
    }
}

} // namespace zelmarin
