#include "app/Application.h"
#include "app/FormMain.h"

int main(int argc, char* argv[])
{
    zelmarin::Application app(argc, argv);
    zelmarin::TFormMain formMain;
    formMain.show();
    return app.exec();
}
