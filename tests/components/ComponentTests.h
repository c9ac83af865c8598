// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Each test file runs its own test object; main runs them all in one process, which
// shares one application object and its clipboard.
int runFileListBlockTest(int argc, char** argv);
int runDragDropFilesTest(int argc, char** argv);
int runUrlLabelTest(int argc, char** argv);
int runMyComObjectsTest(int argc, char** argv);
int runDragFilesSrcTest(int argc, char** argv);
int runDragFilesTrgTest(int argc, char** argv);
int runWinTaskbarTest(int argc, char** argv);
int runGroupedLinesTest(int argc, char** argv);
int runX11SelectionGuardTest(int argc, char** argv);
