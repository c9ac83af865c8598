#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelmarin"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zelmarin"));
    window.resize(511, 454);
    window.show();
    return app.exec();
}
