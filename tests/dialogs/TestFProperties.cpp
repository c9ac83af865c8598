// SPDX-License-Identifier: GPL-3.0-or-later
#include "DialogsTests.h"

#include "app/FProperties.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using zelmarin::TFProperties;

namespace {

QLineEdit* field(TFProperties& dialog, const char* name) { return dialog.findChild<QLineEdit*>(QLatin1String(name)); }

bool makeFile(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

struct Shown {
    bool visible = false;
    QString filename;
    QString size;
};

} // namespace

class TestFProperties : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_savedLocale = QLocale();
        // A locale with a group separator, so that a grouped "2,048.00" would show.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void cleanupTestCase() { QLocale::setDefault(m_savedLocale); }
    void cleanup() { TFProperties::setModalRunner({}); }

    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << qint64(0) << "0 Bytes";
        QTest::newRow("one byte") << qint64(1) << "1 Bytes";
        QTest::newRow("1023") << qint64(1023) << "1023 Bytes";
        QTest::newRow("1024") << qint64(1024) << "1 KB";
        QTest::newRow("1536 truncates") << qint64(1536) << "1 KB";
        QTest::newRow("1048575") << qint64(1048575) << "1023 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1.00 MB";
        QTest::newRow("MB from whole KB") << qint64(1535 * 1024 + 1023) << "1.50 MB";
        QTest::newRow("just under 2 GiB") << qint64(2147483647) << "2048.00 MB";
        QTest::newRow("2 GiB") << qint64(2147483648LL) << "2048.00 MB";
        QTest::newRow("4 GiB + 1") << qint64(4294967297LL) << "4096.00 MB";
        QTest::newRow("5 TiB") << qint64(5LL << 40) << "5242880.00 MB";
    }

    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(TFProperties::SizeText(bytes), text);
    }

    void sizeTextUsesTheUsersDecimalSeparator()
    {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString small = TFProperties::SizeText(1572864);
        const QString big = TFProperties::SizeText(2147483648LL);
        QLocale::setDefault(before);
        QCOMPARE(small, QStringLiteral("1,50 MB"));
        QCOMPARE(big, QStringLiteral("2048,00 MB"));
    }

    void layout()
    {
        TFProperties dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Properties"));
        const Qt::WindowFlags flags = dialog.windowFlags();
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(dialog.size(), QSize(246, 87));

        const struct {
            const char* label;
            const char* caption;
            QPoint labelAt;
            const char* edit;
            QPoint editAt;
        } rows[] = {{"Label1", "Filename:", {8, 9}, "LFilename", {63, 5}},
                    {"Label2", "Size:", {8, 33}, "LSize", {63, 29}}};
        for (const auto& row : rows) {
            auto* label = dialog.findChild<QLabel*>(QLatin1String(row.label));
            QVERIFY(label);
            QCOMPARE(label->text(), QLatin1String(row.caption));
            QCOMPARE(label->pos(), row.labelAt);
            QLineEdit* edit = field(dialog, row.edit);
            QVERIFY(edit);
            // The designed place, or further right where the font makes the caption wider,
            // always a few pixels clear of it; the right edge stays.
            QVERIFY2(label->geometry().right() + 4 < edit->x(), "the caption touches its field");
            QVERIFY(edit->x() >= row.editAt.x());
            QCOMPARE(edit->y(), row.editAt.y());
            QCOMPARE(edit->x() + edit->width(), row.editAt.x() + 170);
            QCOMPARE(edit->x(), field(dialog, "LFilename")->x());
            QVERIFY(edit->isReadOnly());
            QVERIFY(!edit->isEnabled());
        }
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("BtnOK"));
        QVERIFY(ok);
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QCOMPARE(ok->geometry(), QRect(86, 58, 75, 25));
    }

    void showsTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("size");
        QTest::newRow("empty") << "empty.txt" << qint64(0) << "0 Bytes";
        QTest::newRow("1536") << "report.pdf" << qint64(1536) << "1 KB";
        QTest::newRow("1048576") << QStringLiteral("résumé 2024.doc") << qint64(1048576) << "1.00 MB";
    }

    void showsTheFile()
    {
        QFETCH(QString, name);
        QFETCH(qint64, bytes);
        QFETCH(QString, size);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(name);
        QVERIFY(makeFile(path, bytes));

        TFProperties dialog;
        Shown shown;
        TFProperties::setModalRunner([&shown](TFProperties& d) {
            d.open();
            shown = {d.isVisible(), field(d, "LFilename")->text(), field(d, "LSize")->text()};
            QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("BtnOK")), Qt::LeftButton);
        });
        QVERIFY(dialog.ShowFileProperties(path));
        QVERIFY(shown.visible);
        QCOMPARE(shown.filename, name);
        QCOMPARE(shown.size, size);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // A size past 32 bits must be measured whole, not wrapped into a negative count.
    void showsAFileOfThreeGiB()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("big.iso"));
        if (!makeFile(path, 3LL << 30))
            QSKIP("this file system cannot hold a sparse 3 GiB file");
        TFProperties dialog;
        QString size;
        TFProperties::setModalRunner([&size](TFProperties& d) { size = field(d, "LSize")->text(); });
        QVERIFY(dialog.ShowFileProperties(path));
        QCOMPARE(size, QStringLiteral("3072.00 MB"));
    }

    void nothingFoundShowsNothing_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("missing file") << "gone.txt";
        QTest::newRow("missing folder") << "nowhere/gone.txt";
        QTest::newRow("empty path") << "";
    }

    void nothingFoundShowsNothing()
    {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = relative.isEmpty() ? QString() : dir.filePath(relative);
        TFProperties dialog;
        bool ran = false;
        TFProperties::setModalRunner([&ran](TFProperties&) { ran = true; });
        QVERIFY(!dialog.ShowFileProperties(path));
        QVERIFY(!ran);
        QVERIFY(!dialog.isVisible());
    }

    void realModalRunEndsWithOk()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("note.txt"));
        QVERIFY(makeFile(path, 10));
        TFProperties dialog;
        QTimer::singleShot(5000, &dialog, [&dialog] { dialog.done(QDialog::Rejected); });
        QString size;
        QTimer::singleShot(0, &dialog, [&] {
            size = field(dialog, "LSize")->text();
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BtnOK")), Qt::LeftButton);
        });
        QVERIFY(dialog.ShowFileProperties(path));
        QCOMPARE(size, QStringLiteral("10 Bytes"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

private:
    QLocale m_savedLocale;
};

int runFPropertiesTests(int argc, char** argv)
{
    TestFProperties test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestFProperties.moc"
