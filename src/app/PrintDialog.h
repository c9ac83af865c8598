// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QPrinter;
class QWidget;

namespace zelmarin {

// The one way the program asks the user for a printer. The real runner shows the system's
// print dialog on the given printer; tests install a runner that sets the printer up (for
// instance as a PDF file) or declines, so that no test waits on a modal dialog.
namespace PrintDialog {

// Sets `printer` up as the user chooses; true when the user confirmed printing.
using Runner = std::function<bool(QWidget* parent, QPrinter& printer)>;

// Runs the print dialog through the installed runner.
bool run(QWidget* parent, QPrinter& printer);

// Replaces the runner (an empty runner restores the system's print dialog).
void setRunner(Runner runner);

} // namespace PrintDialog
} // namespace zelmarin
