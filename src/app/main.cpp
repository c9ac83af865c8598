#include "app/Application.h"
#include "app/FormMain.h"
#include "app/TerminationSignals.h"
#include "app/WorkFiles.h"
#include "components/ProcessPrivacy.h"

int main(int argc, char* argv[])
{
    // Before anything holds a password or a decrypted message.
    zelmarin::DisableCoreDumps();
    zelmarin::Application app(argc, argv);
    // Working folders that earlier runs could not remove (a crash, a kill, a power cut).
    zelmarin::WorkFiles::removeLeftoverDirs();
    zelmarin::TFormMain formMain;
    new zelmarin::TerminationSignals(&formMain);
    formMain.show();
    return app.exec();
}
