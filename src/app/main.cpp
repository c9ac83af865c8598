#include "app/Application.h"
#include "app/FormMain.h"
#include "app/TerminationSignals.h"

int main(int argc, char* argv[])
{
    zelmarin::Application app(argc, argv);
    zelmarin::TFormMain formMain;
    new zelmarin::TerminationSignals(&formMain);
    formMain.show();
    return app.exec();
}
