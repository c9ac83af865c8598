// SPDX-License-Identifier: GPL-3.0-or-later
#include "ComponentTests.h"

#include "components/FileListBlock.h"

#include <QTest>

using namespace zelmarin;

namespace {

// The header another copy of the program and the desktop expect: names at offset 20,
// point (0, 0), not non-client, 8-bit names.
QByteArray header()
{
    return QByteArray("\x14\0\0\0" "\0\0\0\0" "\0\0\0\0" "\0\0\0\0" "\0\0\0\0", 20);
}

// A single zero byte: one ends each name, and one more ends the list.
QByteArray zero() { return QByteArray(1, '\0'); }

} // namespace

class FileListBlockTest : public QObject {
    Q_OBJECT
private slots:
    void blockLayout_data();
    void blockLayout();
    void readsBackWhatItWrites();
    void readsWideNames();
    void refusesBrokenBlocks_data();
    void refusesBrokenBlocks();
};

void FileListBlockTest::blockLayout_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QByteArray>("expected");

    // "/tmp/" plus 295 characters makes 300 bytes, so the row shows that a long name is written
    // whole.
    const QString longPath = QStringLiteral("/tmp/") + QString(295, QLatin1Char('x'));
    // "/" plus 254 characters is exactly 255 bytes.
    const QString path255 = QStringLiteral("/") + QString(254, QLatin1Char('y'));

    QTest::newRow("one path") << QStringList{QStringLiteral("/tmp/a.txt")}
                              << header() + "/tmp/a.txt" + zero() + zero();
    QTest::newRow("two paths") << QStringList{QStringLiteral("/tmp/a.txt"), QStringLiteral("/home/b c.doc")}
                               << header() + "/tmp/a.txt" + zero() + "/home/b c.doc" + zero() + zero();
    QTest::newRow("repeated path") << QStringList{QStringLiteral("/x"), QStringLiteral("/x")}
                                   << header() + "/x" + zero() + "/x" + zero() + zero();
    QTest::newRow("255 bytes") << QStringList{path255} << header() + path255.toLatin1() + zero() + zero();
    QTest::newRow("300 bytes, not cut") << QStringList{longPath} << header() + longPath.toLatin1() + zero() + zero();
    // With no paths, the block is the header and the list's closing zero only: 21 bytes.
    QTest::newRow("no paths") << QStringList{} << header() + zero();
    QTest::newRow("name in Windows-1252") << QStringList{QStringLiteral("/tmp/\u00e4\u20ac")}
                                          << header() + "/tmp/\xe4\x80" + zero() + zero();
    QTest::newRow("name beyond Windows-1252") << QStringList{QStringLiteral("/tmp/\u4e2d")}
                                              << header() + "/tmp/\xe4\xb8\xad" + zero() + zero();
}

void FileListBlockTest::blockLayout()
{
    QFETCH(QStringList, paths);
    QFETCH(QByteArray, expected);

    const QByteArray block = buildFileListBlock(paths);
    QCOMPARE(block, expected);
    // The expected size is 20 header bytes, then each converted name plus its zero, then the final
    // zero; for "/tmp/a.txt" that is 20 + 11 + 1 = 32.
    qsizetype names = 0;
    for (const QString& path : paths)
        names += pathToAnsi(path).size() + 1;
    QCOMPARE(block.size(), 20 + names + 1);
}

void FileListBlockTest::readsBackWhatItWrites()
{
    // "\u00c3\u00a4" in Windows-1252 is the UTF-8 of "\u00e4": it must not come back as that.
    const QStringList paths{QStringLiteral("/tmp/one"), QStringLiteral("/tmp/one"),
                            QStringLiteral("/tmp/") + QString(400, QLatin1Char('z')), QStringLiteral("/tmp/\u00e4"),
                            QStringLiteral("/tmp/\u00c3\u00a4"), QStringLiteral("/tmp/\u4e2d\u00e4")};
    const auto read = parseFileListBlock(buildFileListBlock(paths));
    QVERIFY(read.has_value());
    // Parsing gives back every path in order, including the duplicate and the 400-character name,
    // which is not shortened.
    QCOMPARE(*read, paths);
}

void FileListBlockTest::readsWideNames()
{
    // The desktop's own file lists carry 16-bit names with the wide flag set.
    QByteArray block("\x14\0\0\0" "\0\0\0\0" "\0\0\0\0" "\0\0\0\0" "\x01\0\0\0", 20);
    const QString name = QStringLiteral("C:\\Dokumente\\\u00e4\u4e2d.txt");
    // Each UTF-16 unit is written low byte first.
    for (const QChar c : name) {
        block.append(char(c.unicode() & 0xFF));
        block.append(char(c.unicode() >> 8));
    }
    // Four zero bytes: a 16-bit zero that ends the name and another that ends the list.
    block.append(QByteArray(4, '\0'));
    const auto read = parseFileListBlock(block);
    QVERIFY(read.has_value());
    QCOMPARE(*read, QStringList{name});
}

void FileListBlockTest::refusesBrokenBlocks_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("short header") << header().left(19);
    QTest::newRow("header only") << header();
    // The offset field says the names start at 0x10, which lies inside the 20-byte header.
    QTest::newRow("names start inside the header") << QByteArray("\x10\0\0\0", 4) + header().mid(4) + "/a" + zero() + zero();
    // An offset of 0xff lies beyond the end of this short block.
    QTest::newRow("names start past the end") << QByteArray("\xff\0\0\0", 4) + header().mid(4) + "/a" + zero() + zero();
    // The name runs to the end of the block with no terminating zero.
    QTest::newRow("name without its zero") << header() + "/tmp/a";
    // The name's zero is there, but the list's closing zero is missing.
    QTest::newRow("list without its final zero") << header() + "/tmp/a" + zero();
}

void FileListBlockTest::refusesBrokenBlocks()
{
    QFETCH(QByteArray, block);
    // Each broken block yields no value at all rather than a partial list.
    QVERIFY(!parseFileListBlock(block).has_value());
}

// Runs every slot of this test object and returns QTest's result.
int runFileListBlockTest(int argc, char** argv)
{
    FileListBlockTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FileListBlockTest.moc"
