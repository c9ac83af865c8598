// SPDX-License-Identifier: GPL-3.0-or-later
#include "DialogsTests.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The application object is made once, before any suite runs.
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Zelmarin"));
    int failures = 0;
    failures += runCheckPwdFormTests(argc, argv);
    failures += runFPropertiesTests(argc, argv);
    failures += runFHelpTests(argc, argv);
    failures += runMessageBoxTests(argc, argv);
    // Each runner returns its own failure count, so any failing suite makes the exit status 1.
    return failures == 0 ? 0 : 1;
}
