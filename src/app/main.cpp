// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/FormMain.h"
#include "app/TerminationSignals.h"
#include "app/WorkFiles.h"
#include "platform/ProcessPrivacy.h"

int main(int argc, char* argv[])
{
    // Before anything holds a password or a decrypted message.
    zelmarin::DisableCoreDumps();
    // --help and --version answer even where there is no display to open a window on.
    if (const zelmarin::CommandLine early = zelmarin::CommandLine::parse(argc, argv);
        early.action() == zelmarin::CommandLine::Action::ShowHelp
        || early.action() == zelmarin::CommandLine::Action::ShowVersion)
        return early.answer();
    zelmarin::Application app(argc, argv);
    // Again once Qt has taken its own options (-platform, -style, ...) out.
    const zelmarin::CommandLine command = zelmarin::CommandLine::parse(QCoreApplication::arguments());
    if (command.action() != zelmarin::CommandLine::Action::Start)
        return command.answer();
    // Ties the windows to the launcher, so the taskbar shows the launcher's icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.zelmarin.Zelmarin"));
    // Working folders that earlier runs could not remove (a crash, a kill, a power cut).
    zelmarin::WorkFiles::removeLeftoverDirs();
    zelmarin::TFormMain formMain;
    new zelmarin::TerminationSignals(&formMain);
    formMain.show();
    if (!command.cryptFile().isEmpty())
        formMain.setPendingCryptFile(command.cryptFile());
    return app.exec();
}
