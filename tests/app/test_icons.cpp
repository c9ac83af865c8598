// SPDX-License-Identifier: GPL-3.0-or-later
// Every picture of the program loads and draws, sharp at any screen scale.
#include "fixture.h"

#include "app/FileKindIcons.h"
#include "app/Icons.h"
#include "app/SvgPicture.h"

#include <QDir>
#include <QImageReader>
#include <QListWidget>
#include <QRegularExpression>
#ifdef ZELMARIN_QT_SVG
#include <QSvgRenderer>
#endif

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

// Returns true at the first pixel whose alpha is not zero. A fully transparent image, or a null
// image with no rows, gives false.
bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

// The size a picture is drawn at on a screen of scale 1.
QSize naturalSize(const QString& path)
{
#ifdef ZELMARIN_QT_SVG
    const QSvgRenderer renderer(path);
    // An SVG that fails to parse gives an empty QSize, so the caller's isEmpty check fails with
    // the path as its message.
    return renderer.isValid() ? renderer.defaultSize() : QSize();
#else
    // Without SVG support the size comes from the raster file's header. An unreadable file gives
    // an invalid size.
    return QImageReader(path).size();
#endif
}

} // namespace

class TestIcons : public QObject {
    Q_OBJECT

private slots:
    void everyResourceDraws()
    {
        // The extension is taken from the logo's path, so the scan covers whichever picture format
        // this build embeds.
        const QString extension = QFileInfo(Icons::path(QStringLiteral("logo"))).suffix();
        QStringList files = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.") + extension});
        // Names containing '@' are the scaled copies. They are checked through their base picture
        // instead of on their own.
        files.removeIf([](const QString& file) { return file.contains(QLatin1Char('@')); });
        // There must be at least all toolbar pictures plus two more, such as the logo and the tray
        // picture checked in namedPictures.
        QVERIFY(files.size() >= Icons::kToolbarPictureCount + 2);
        for (const QString& file : files) {
            const QString path = QStringLiteral(":/icons/") + file;
            const QSize size = naturalSize(path);
            QVERIFY2(!size.isEmpty(), qPrintable(path));
#ifndef ZELMARIN_QT_SVG
            // Rendered at build time for screens of scale 2 and 3.
            const QString stem = path.chopped(extension.size() + 1);
            // For example, a 55x66 picture needs a 110x132 "@2x" file and a 165x198 "@3x" file
            // beside it.
            QCOMPARE(QImageReader(stem + QStringLiteral("@2x.png")).size(), size * 2);
            QCOMPARE(QImageReader(stem + QStringLiteral("@3x.png")).size(), size * 3);
#endif
            for (const qreal scale : {1.0, 2.0, 3.0}) {
                const QPixmap pixmap = Icons::fromPath(path).pixmap(size, scale);
                // The pixmap is measured in device pixels, so a 55x66 picture at scale 3 must come
                // out 165x198 and contain visible ink.
                QCOMPARE(pixmap.size(), (QSizeF(size) * scale).toSize());
                QVERIFY2(hasInk(pixmap.toImage()), qPrintable(path));
            }
        }
    }

    void namedPictures()
    {
        // Every index from 0 up to kToolbarPictureCount - 1 must name an existing 55x66 picture.
        // The next index returns an empty name.
        for (int index = 0; index < Icons::kToolbarPictureCount; ++index) {
            const QString name = Icons::toolbarPicture(index);
            QVERIFY2(QFile::exists(Icons::path(name)), qPrintable(name));
            QCOMPARE(naturalSize(Icons::path(name)), QSize(55, 66));
        }
        QVERIFY(Icons::toolbarPicture(Icons::kToolbarPictureCount).isEmpty());
        QCOMPARE(naturalSize(Icons::path(QStringLiteral("logo"))), QSize(64, 80));
        QCOMPARE(naturalSize(Icons::path(QStringLiteral("tray"))), QSize(32, 32));
        const SvgPicture logo(Icons::path(QStringLiteral("logo")), QSize(64, 80), nullptr);
        QVERIFY(logo.isValid());
        // Loading a missing picture must emit a warning naming it. ignoreMessage fails the test if
        // that warning never comes and keeps it out of the log when it does.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no-such-picture")));
        QVERIFY(!SvgPicture(Icons::path(QStringLiteral("no-such-picture")), QSize(8, 8), nullptr).isValid());
    }

    void attachmentsShowTheirKind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        using Kind = TFileKindIcons::Kind;
        QTest::newRow("text") << QStringLiteral("letter.txt") << int(Kind::Text);
        QTest::newRow("source code") << QStringLiteral("main.cpp") << int(Kind::Text);
        QTest::newRow("csv") << QStringLiteral("table.csv") << int(Kind::Text);
        QTest::newRow("photo") << QStringLiteral("Photo.JPG") << int(Kind::Image);
        QTest::newRow("png") << QStringLiteral("plan.png") << int(Kind::Image);
        QTest::newRow("zip") << QStringLiteral("bundle.zip") << int(Kind::Archive);
        QTest::newRow("tarball") << QStringLiteral("src.tar.gz") << int(Kind::Archive);
        QTest::newRow("7z") << QStringLiteral("old.7z") << int(Kind::Archive);
        QTest::newRow("pdf") << QStringLiteral("report.pdf") << int(Kind::Other);
        QTest::newRow("no extension") << QStringLiteral("datafile") << int(Kind::Other);
        QTest::newRow("README, a text by its name") << QStringLiteral("README") << int(Kind::Text);
        QTest::newRow("unknown") << QStringLiteral("data.zlmx") << int(Kind::Other);
    }

    void attachmentsShowTheirKind()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QCOMPARE(int(TFileKindIcons::kindOf(name)), kind);
        // Without an icon theme, the list shows the program's own icon of that kind.
        QIcon::setThemeName(QString());
        QIcon::setThemeSearchPaths({});
        AppFixture fx;
        const auto window = fx.makeWindow();
        QCOMPARE(window->AddFiles({fx.makeFile(name, QByteArray("x"))}), 1);
        auto* list = control<QListWidget>(*window, "LVFiles");
        const QImage shown = list->item(0)->icon().pixmap(32, 32).toImage();
        const QImage expected = TFileKindIcons::kindIcon(TFileKindIcons::Kind(kind)).pixmap(32, 32).toImage();
        QVERIFY(hasInk(shown));
        // Both images are converted to ARGB32 first, so only the pixels are compared, not the
        // storage format.
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
    }

    void kindIconsDiffer()
    {
        using Kind = TFileKindIcons::Kind;
        QList<QImage> seen;
        // Each of the four kinds must draw something, and no two kinds may draw the same 32x32
        // image.
        for (const Kind kind : {Kind::Text, Kind::Image, Kind::Archive, Kind::Other}) {
            const QImage image = TFileKindIcons::kindIcon(kind).pixmap(32, 32).toImage();
            QVERIFY(hasInk(image));
            QVERIFY(!seen.contains(image));
            seen << image;
        }
    }
};

ZELMARIN_TEST_MAIN(TestIcons)
#include "test_icons.moc"
