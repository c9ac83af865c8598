// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PrintDialog.h"

#include <QPrintDialog>
#include <QPrinter>

namespace zelmarin::PrintDialog {

namespace {

Runner& installedRunner()
{
    static Runner runner;
    return runner;
}

} // namespace

bool run(QWidget* parent, QPrinter& printer)
{
    if (const Runner& runner = installedRunner())
        return runner(parent, printer);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void setRunner(Runner runner) { installedRunner() = std::move(runner); }

} // namespace zelmarin::PrintDialog
