// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a small, strongly scaled screen: a 1280 x 900 screen at a scale of 2 is
// 640 x 450 to the window, less than its designed size with its frame. The window must start
// inside the free area, frame and status bar included.
#include "fixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>

using namespace zelmarin;
using namespace zelmarin::testing;

class TestSmallScreen : public QObject {
    Q_OBJECT

private slots:
    void firstSizeFitsTheScreen()
    {
        AppFixture fx;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(area.size(), QSize(640, 450));
        const auto window = fx.makeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY2(area.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                .arg(window->frameGeometry().x())
                                .arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())));
        // The status bar, with its summary, is inside the window.
        const auto* summary = control<QLabel>(*window, "StatusPanel0");
        QVERIFY(summary->isVisible());
        const QRect shown(summary->mapTo(window.get(), QPoint(0, 0)), summary->size());
        QVERIFY(window->rect().contains(shown));
        QCOMPARE(summary->text(), QStringLiteral("0 Files"));
    }
};

int main(int argc, char** argv)
{
    // A screen of its own for this test: 1280 x 900 pixels, scaled by 2, with window frames.
    // The platform's arguments are split at ':', so the file is named by a path relative to the
    // current folder: a Windows path would lose everything after its drive letter.
    QTemporaryDir folder(QDir::current().filePath(QStringLiteral("screens-XXXXXX")));
    const QString config = QDir::current().relativeFilePath(folder.filePath(QStringLiteral("screens.json")));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    file.write(R"({"synchronousWindowSystemEvents": true, "windowFrameMargins": true,
                 "screens": [{"name": "small", "x": 0, "y": 0, "width": 1280, "height": 900,
                              "logicalDpi": 96, "logicalBaseDpi": 96}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(config));
    qputenv("QT_SCALE_FACTOR", "2");
    zelmarin::Application app(argc, argv);
    TestSmallScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_smallscreen.moc"
