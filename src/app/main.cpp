#include "app/Application.h"
#include "app/FormMain.h"
#include "app/TerminationSignals.h"

int main(int argc, char* argv[])
{
    zelmarin::Application app(argc, argv);
    // Ties the windows to the launcher, so the taskbar shows the launcher's icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.zelmarin.Zelmarin"));
    zelmarin::TFormMain formMain;
    new zelmarin::TerminationSignals(&formMain);
    formMain.show();
    return app.exec();
}
