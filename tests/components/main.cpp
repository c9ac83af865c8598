// SPDX-License-Identifier: GPL-3.0-or-later
#include "ComponentTests.h"

#include <QApplication>
#include <QStandardPaths>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Test mode sends QStandardPaths to test-only locations, so the suites do not read or write
    // the user's real folders.
    QStandardPaths::setTestModeEnabled(true);
    int failed = 0;
    failed += runFileListBlockTest(argc, argv);
    failed += runDragDropFilesTest(argc, argv);
    failed += runUrlLabelTest(argc, argv);
    failed += runMyComObjectsTest(argc, argv);
    failed += runDragFilesSrcTest(argc, argv);
    failed += runDragFilesTrgTest(argc, argv);
    failed += runWinTaskbarTest(argc, argv);
    failed += runGroupedLinesTest(argc, argv);
    failed += runX11SelectionGuardTest(argc, argv);
    // The exit code is the total number of failures across all suites, so a single failure
    // anywhere makes it nonzero.
    return failed;
}
