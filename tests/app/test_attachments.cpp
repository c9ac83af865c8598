// SPDX-License-Identifier: GPL-3.0-or-later
// The attachment list, its size summary and the private working folder.
#include "fixture.h"

#include "app/WorkFiles.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QLocale>
#include <QSplitterHandle>
#include <QToolButton>

#ifdef Q_OS_WIN
#include <windows.h>

#include <string>
#endif
#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

QStringList captions(const TFormMain& window)
{
    QStringList names;
    for (int row = 0; row < window.attachmentCount(); ++row)
        names << window.attachment(row)->FileName;
    return names;
}

// What the temporary folder holds once every attachment is gone: the working folder and the
// file that marks it as this run's.
QStringList emptyWorkDir(const TFormMain& window)
{
    // Takes the working folder's own name, because tempEntries lists paths relative to the
    // temporary folder. For a working folder ".../tmp/wd" this gives the pair {"wd", "wd/"
    // followed by the owner file's name}.
    const QString dir = QFileInfo(window.workDir()).fileName();
    return {dir, dir + QLatin1Char('/') + QLatin1String(WorkFiles::kOwnerFileName)};
}

// Returns the first list row whose text equals the name exactly and case-sensitively, or nullptr.
// When two rows share a caption, only the first comes back, so attachBytesTwiceUnderOneName
// reaches rows by index instead.
QListWidgetItem* rowNamed(const TFormMain& window, const QString& name)
{
    const QList<QListWidgetItem*> rows = control<QListWidget>(window, "LVFiles")->findItems(name, Qt::MatchExactly);
    return rows.isEmpty() ? nullptr : rows.first();
}

// The panel counts as shown only when both the files panel and its splitter handle are visible.
bool panelShown(const TFormMain& window)
{
    const bool panel = !control<QWidget>(window, "PFiles")->isHidden();
    const bool splitter = !control<QSplitterHandle>(window, "SplitFiles")->isHidden();
    return panel && splitter;
}

// This is not the negation of panelShown: both widgets must be hidden. A state with only one of
// them visible fails both helpers.
bool panelHidden(const TFormMain& window)
{
    return control<QWidget>(window, "PFiles")->isHidden() && control<QSplitterHandle>(window, "SplitFiles")->isHidden();
}

} // namespace

// Each test function and each data row runs against a fresh AppFixture made in init and dropped in
// cleanup. Temporary folder, settings, scripted dialogs and attached files therefore never carry
// over from one row to the next.
class TestAttachments : public QObject {
    Q_OBJECT

private slots:
    // QTest calls init before every test function and before every data row of a data-driven one.
    void init() { m_fx = std::make_unique<AppFixture>(); }
    // Windows are locals of the test bodies, so they are already destroyed and cleaned up when the
    // fixture is reset here.
    void cleanup() { m_fx.reset(); }

    void attachByDialog()
    {
        const auto window = m_fx->makeWindow();
        const QString first = m_fx->makeFile(QStringLiteral("letter.txt"), QByteArray("Dear friend"));
        const QString second = m_fx->makeFile(QStringLiteral("photo.jpg"), 2048);
        // The scripted dialog answers the next file request with these two paths. The button click
        // then raises exactly one file dialog.
        m_fx->dialogs().setNextFiles({first, second});
        control<QToolButton>(*window, "SpeedButton5")->click();

        QCOMPARE(m_fx->dialogs().fileDialogs().size(), 1);
        const Dialogs::FileRequest asked = m_fx->dialogs().fileDialogs().first().request;
        QCOMPARE(asked.title, QStringLiteral("Open Attachment"));
        // The filter is expected in the "description|pattern" form, and the mode must allow
        // picking several files.
        QCOMPARE(asked.filter, QStringLiteral("All Files|*.*"));
        QCOMPARE(asked.mode, Dialogs::FileMode::OpenMany);

        QCOMPARE(captions(*window), (QStringList{"letter.txt", "photo.jpg"}));
        QCOMPARE(window->fileNames(), (QStringList{"letter.txt", "photo.jpg"}));
        QVERIFY(panelShown(*window));
        // The total is 11 + 2048 = 2059 bytes. Kilobytes are shown whole: 2059 / 1024 = 2.01 shows
        // as "2 KB".
        QCOMPARE(window->statusText(0), QStringLiteral("2 KB"));
        // The stored copy holds the source's bytes, so the attachment no longer depends on the
        // source file.
        QCOMPARE(readAll(window->attachment(0)->StoredFile), QByteArray("Dear friend"));
        QCOMPARE(readAll(window->attachment(1)->StoredFile), readAll(second));
        QVERIFY(!control<QListWidget>(*window, "LVFiles")->item(0)->icon().isNull());

        // A cancelled dialog changes nothing.
        m_fx->dialogs().setNextFiles({});
        // An empty answer stands for a cancelled dialog.
        control<QToolButton>(*window, "SpeedButton5")->click();
        QCOMPARE(window->attachmentCount(), 2);
    }

    // Each row is a path that AddFiles must skip. A trailing '/' asks refusing for a folder and a
    // trailing '|' for a named pipe; the other rows are plain names.
    void refusing_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::newRow("same file again") << "report.txt";
        // The same name in another folder and another letter case still counts as a duplicate of
        // report.txt.
        QTest::newRow("same name, other case, other folder") << "other/REPORT.TXT";
        QTest::newRow("folder") << "folder/";
        QTest::newRow("missing path") << "nowhere.txt";
#ifdef Q_OS_UNIX
        // Named pipes are made with mkfifo, which exists only on Unix.
        QTest::newRow("named pipe") << "pipe|";
#endif
    }

    void refusing()
    {
        QFETCH(QString, candidate);
        const auto window = m_fx->makeWindow();
        // Attaches report.txt first, so the duplicate rows have something to clash with.
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("report.txt"), 100)}), 1);
        QString path;
        if (candidate == QLatin1String("report.txt")) {
            // sourcePath names the same path that makeFile used for report.txt, so this is the
            // very file already attached.
            path = m_fx->sourcePath(candidate);
        } else if (candidate.endsWith(QLatin1Char('/'))) {
            path = m_fx->makeFolder(candidate.chopped(1));
        } else if (candidate.endsWith(QLatin1Char('|'))) {
#ifdef Q_OS_UNIX
            path = m_fx->sourcePath(candidate.chopped(1));
            // Opening a FIFO for reading blocks until a writer appears. The test expects AddFiles
            // to pass it over rather than copy it.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
        } else if (candidate == QLatin1String("nowhere.txt")) {
            // sourcePath is used without creating anything, so the path does not exist.
            path = m_fx->sourcePath(candidate);
        } else {
            // Only the "other/REPORT.TXT" row reaches this branch; makeFile creates it in a
            // subfolder.
            path = m_fx->makeFile(candidate, 50);
        }
        // Taken after the candidate exists and report.txt is stored, so the later count isolates
        // what this AddFiles call wrote.
        const QStringList before = m_fx->tempEntries();
        const QString fresh = m_fx->makeFile(QStringLiteral("fresh.txt"), 10);

        // The refused path is passed over quietly and the next one is still attached.
        QCOMPARE(window->AddFiles({path, fresh}), 1);
        // AddFiles returns how many paths it attached: one of the two here. The refused path
        // leaves no row behind.
        QCOMPARE(captions(*window), (QStringList{"report.txt", "fresh.txt"}));
        QCOMPARE(window->fileNames(), (QStringList{"report.txt", "fresh.txt"}));
        // Exactly one new entry, the stored copy of fresh.txt. The refused path left nothing
        // behind, not even a partial copy.
        QCOMPARE(m_fx->tempEntries().size(), before.size() + 1);
        // The refusal is silent: no message box is raised.
        QVERIFY(m_fx->dialogs().messages().isEmpty());
    }

    void clearOne()
    {
        const auto window = m_fx->makeWindow();
        const QStringList files{m_fx->makeFile(QStringLiteral("a.txt"), 10), m_fx->makeFile(QStringLiteral("b.txt"), 20),
                                m_fx->makeFile(QStringLiteral("c.txt"), 30)};
        QCOMPARE(window->AddFiles(files), 3);
        // Shows the panel before working with row selections.
        window->ShowFilesPanel();
        auto* clear = control<QAction>(*window, "Clear1");

        // Nothing selected: nothing removed.
        clear->trigger();
        // Triggering Clear1 with no row selected is a no-op.
        QCOMPARE(window->attachmentCount(), 3);

        QListWidgetItem* middle = rowNamed(*window, QStringLiteral("b.txt"));
        // Both paths are read before the removal, because the row item is deleted with its
        // attachment.
        const QString stored = window->FileAttachOf(middle)->StoredFile;
        // NamedCopyPath makes the copy under the original name on demand; the next check proves it
        // exists.
        const QString named = window->NamedCopyPath(middle);
        QVERIFY(QFileInfo::exists(named));
        middle->setSelected(true);
        clear->trigger();
        QCOMPARE(captions(*window), (QStringList{"a.txt", "c.txt"}));
        QCOMPARE(window->fileNames(), (QStringList{"a.txt", "c.txt"}));
        // Removing an attachment deletes its stored copy and its named copy.
        QVERIFY(!QFileInfo::exists(stored));
        QVERIFY(!QFileInfo::exists(named));
        // The remaining files total 10 + 30 = 40 bytes. That is below 1024, so the summary shows
        // bytes.
        QCOMPARE(window->statusText(0), QStringLiteral("40 Bytes"));
        QVERIFY(panelShown(*window));

        // Its name is free again.
        QCOMPARE(window->AddFiles({files[1]}), 1);

        // Removing the last row hides the panel.
        for (const char* name : {"a.txt", "c.txt", "b.txt"}) {
            // Each pass selects one row and removes it. b.txt was re-added after c.txt, so it is
            // last in the list.
            rowNamed(*window, QLatin1String(name))->setSelected(true);
            clear->trigger();
        }
        QCOMPARE(window->attachmentCount(), 0);
        QVERIFY(panelHidden(*window));
        // With no attachments the summary reads "0 Files" instead of a size.
        QCOMPARE(window->statusText(0), QStringLiteral("0 Files"));
    }

    void clearAll()
    {
        const auto window = m_fx->makeWindow();
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("a.txt"), 10), m_fx->makeFile(QStringLiteral("b.txt"), 20)}),
                 2);
        window->ShowFilesPanel();
        QVERIFY(panelShown(*window));
        // Makes a named copy first, so the clear-all must remove that as well as the stored
        // copies.
        window->NamedCopyPath(rowNamed(*window, QStringLiteral("a.txt")));
        // This button removes every attachment at once.
        control<QToolButton>(*window, "SpeedButton8")->click();
        QCOMPARE(window->attachmentCount(), 0);
        QVERIFY(window->fileNames().isEmpty());
        QVERIFY(panelHidden(*window));
        QCOMPARE(window->statusText(0), QStringLiteral("0 Files"));
        // Only the (empty) working folder is left until the close.
        QCOMPARE(m_fx->tempEntries(), emptyWorkDir(*window));
    }

    void summary_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        // Totals up to 1023 are shown in bytes, and the unit word stays "Bytes" even for 1.
        QTest::newRow("1023") << QList<qint64>{1023} << "en_US" << "1023 Bytes";
        QTest::newRow("1 byte") << QList<qint64>{1} << "en_US" << "1 Bytes";
        QTest::newRow("1024") << QList<qint64>{1024} << "en_US" << "1 KB";
        // 1048575 / 1024 = 1023.999. Kilobytes are truncated, not rounded, so this shows 1023
        // rather than 1024.
        QTest::newRow("1048575") << QList<qint64>{1048575} << "en_US" << "1023 KB";
        // From 1048576 bytes on, the total is shown in megabytes with two decimals.
        QTest::newRow("1048576") << QList<qint64>{1048576} << "en_US" << "1.00 MB";
        // 1535 * 1024 + 1023 = 1572863 bytes, which is 1.4999990 MB. The expected "1.50" shows
        // that megabytes are rounded to two places, unlike kilobytes.
        QTest::newRow("1535 KB + 1023") << QList<qint64>{1535 * 1024 + 1023} << "en_US" << "1.50 MB";
        // A single empty file is expected as "0 KB", whereas a list with no attachments shows "0
        // Files".
        QTest::newRow("empty file") << QList<qint64>{0} << "en_US" << "0 KB";
        // 600 + 600 = 1200 bytes, and 1200 / 1024 truncates to 1. The summary is therefore over
        // the sum, not over each file.
        QTest::newRow("summed") << QList<qint64>{600, 600} << "en_US" << "1 KB";
        // 1048576 + 524288 = 1572864 bytes, exactly 1.5 MB, printed with the German decimal comma.
        QTest::newRow("German separator") << QList<qint64>{1048576 + 512 * 1024} << "de_DE" << "1,50 MB";
    }

    void summary()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // Keeps the current default locale to put back after the row.
        const QLocale saved;
        // The window is made and the files attached under the row's locale.
        QLocale::setDefault(QLocale(locale));
        const auto window = m_fx->makeWindow();
        QStringList files;
        for (qsizetype i = 0; i < sizes.size(); ++i)
            files << m_fx->makeFile(QStringLiteral("file%1.bin").arg(i), sizes[i]);
        QCOMPARE(window->AddFiles(files), sizes.size());
        const QString shown = window->statusText(0);
        // Restores the locale before the comparison. A failed QCOMPARE returns from the function,
        // which would otherwise leave the row's locale for every later row.
        QLocale::setDefault(saved);
        QCOMPARE(shown, expected);
    }

    void sizesBeyondTwoGiB()
    {
        const auto window = m_fx->makeWindow();
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("small.bin"), 1000),
                                   m_fx->makeFile(QStringLiteral("huge.bin"), 10)}),
                 2);
        // A sparse stored copy stands in for a 3 GiB attachment without writing 3 GiB.
        const QString huge = window->attachment(1)->StoredFile;
        // 3 << 30 = 3221225472 bytes, which is beyond a signed 32-bit int.
        const qint64 threeGiB = qint64(3) << 30;
        QFile file(huge);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Growing the file with resize leaves it sparse on file systems that support that. Where
        // the space cannot be had, the test is skipped rather than failed.
        if (!file.resize(threeGiB))
            QSKIP("the temporary folder cannot hold a sparse 3 GiB file");
        file.close();
        // StoredFileSize reads the size from disk now, so it sees the resize done behind the
        // program's back.
        QCOMPARE(TFormMain::StoredFileSize(huge), threeGiB);
        // 3221225472 + 1000 = 3221226472 bytes, summed in an unsigned 64-bit total.
        QCOMPARE(window->TotalFilesSize(), quint64(threeGiB) + 1000);
        // The summary is not refreshed by the resize, so it is recomputed explicitly before being
        // read.
        window->UpdateFilesStatus();
        // 3221226472 / 1048576 = 3072.00095, shown as "3072.00 MB": there is no larger unit above
        // megabytes.
        QCOMPARE(window->statusText(0), QStringLiteral("3072.00 MB"));
        // A path that does not exist gives -1 instead of a size.
        QCOMPARE(TFormMain::StoredFileSize(m_fx->sourcePath(QStringLiteral("gone.bin"))), qint64(-1));
    }

    void namedCopyMadeAgain()
    {
        const auto window = m_fx->makeWindow();
        const QByteArray bytes("contents of the plan");
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("Plan.txt"), bytes)}), 1);
        QListWidgetItem* row = rowNamed(*window, QStringLiteral("Plan.txt"));
        // The named copy keeps the attachment's own name and lies below the working folder.
        const QString named = window->NamedCopyPath(row);
        QCOMPARE(QFileInfo(named).fileName(), QStringLiteral("Plan.txt"));
        QVERIFY(named.startsWith(window->workDir() + QLatin1Char('/')));
        QCOMPARE(readAll(named), bytes);

        // Moved away by a drag, or deleted by hand: made again from the stored copy.
        QVERIFY(QFile::remove(named));
        // The same path comes back and the file is rewritten from the stored copy.
        QCOMPARE(window->NamedCopyPath(row), named);
        QCOMPARE(readAll(named), bytes);

        // A null row gives an empty path.
        QCOMPARE(window->NamedCopyPath(nullptr), QString());

        // Without its stored copy the row hands out nothing at all.
        QVERIFY(QFile::remove(named));
        QVERIFY(QFile::remove(window->FileAttachOf(row)->StoredFile));
        // With the stored copy gone there is nothing to copy from. The result is empty and no
        // empty named file is created.
        QCOMPARE(window->NamedCopyPath(row), QString());
        QVERIFY(!QFileInfo::exists(named));
    }

    // Stored copies get generated names of the form "blo...tmp". An attachment whose own name is
    // exactly such a name must not have its named copy land on another attachment's stored copy.
    void namedCopyNeverMeetsGeneratedNames()
    {
        const auto window = m_fx->makeWindow();
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("first.txt"), QByteArray("first"))}), 1);
        const QString firstStored = window->attachment(0)->StoredFile;
        // A second attachment carries exactly the generated name of the first one's stored copy.
        const QString twinName = QFileInfo(firstStored).fileName();
        QVERIFY(twinName.startsWith(QLatin1String("blo")) && twinName.endsWith(QLatin1String(".tmp")));
        // Placing it under "elsewhere/" gives a different source file; the row's caption is the
        // bare name.
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("elsewhere/") + twinName, QByteArray("twin"))}), 1);
        QListWidgetItem* twin = rowNamed(*window, twinName);
        QVERIFY(twin);

        const QString twinNamed = window->NamedCopyPath(twin);
        QCOMPARE(QFileInfo(twinNamed).fileName(), twinName);
        // The twin's named copy is a different file from the first attachment's stored copy, and
        // each keeps its own bytes.
        QVERIFY(twinNamed != firstStored);
        QCOMPARE(readAll(twinNamed), QByteArray("twin"));
        QCOMPARE(readAll(firstStored), QByteArray("first"));
        QCOMPARE(readAll(window->NamedCopyPath(rowNamed(*window, QStringLiteral("first.txt")))), QByteArray("first"));

        // Removing the twin takes its own files only.
        twin->setSelected(true);
        // Calls the removal slot directly instead of triggering the action.
        window->Clear1Click();
        QCOMPARE(readAll(firstStored), QByteArray("first"));

        // A scratch file never lands on a named copy either.
        const QString firstNamed = window->NamedCopyPath(rowNamed(*window, QStringLiteral("first.txt")));
        // NewWorkFile makes a fresh scratch file on each call. Twenty draws check that none reuses
        // the first attachment's named-copy path.
        for (int i = 0; i < 20; ++i)
            QVERIFY(window->NewWorkFile() != firstNamed);
        QCOMPARE(readAll(firstNamed), QByteArray("first"));
    }

    // name goes into AttachBytes; fileName is the expected caption after cleaning the name;
    // copyName is the named copy's file name when it differs from the caption.
    void attachBytes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("copyName");  // the named copy's, when not fileName
        QTest::newRow("plain") << "notes.txt" << "notes.txt" << QString();
        // Only the last path component is kept, whether it is separated by '/' or by '\\'.
        QTest::newRow("folders up") << "../../escape.txt" << "escape.txt" << QString();
        QTest::newRow("backslashes") << "..\\..\\escape.txt" << "escape.txt" << QString();
        // A drive-letter prefix is dropped as well.
        QTest::newRow("drive") << "C:evil.exe" << "evil.exe" << QString();
        // A name with no usable last part falls back to "attachment".
        QTest::newRow("dot dot") << ".." << "attachment" << QString();
        QTest::newRow("empty") << "" << "attachment" << QString();
        // Each reserved character (< > | ? * ") and the control character becomes one '_', so the
        // length is kept: a<b>|c?*"d + control + .txt gives a_b__c___d_.txt.
        QTest::newRow("reserved characters") << "a<b>|c?*\"d\x01.txt" << "a_b__c___d_.txt" << QString();
        // A name that merely looks generated is kept as it is.
        QTest::newRow("generated form") << "blo1A2B.tmp" << "blo1A2B.tmp" << QString();
        // Longer than a file system takes: the row keeps the whole name, the copy is cut to
        // 255 bytes on a character boundary and keeps its extension.
        const QString ascii = QString(296, QLatin1Char('a')) + QStringLiteral(".txt");
        // 296 + 4 = 300 bytes. The copy keeps 251 letters plus ".txt" = 255 bytes.
        QTest::newRow("300 bytes") << ascii << ascii << QString(251, QLatin1Char('a')) + QStringLiteral(".txt");
        const QString accented = QString(200, QChar(0xE9)) + QStringLiteral(".txt");
        // Each é takes two bytes in UTF-8, so 200 of them plus ".txt" is 404 bytes. 125 * 2 + 4 =
        // 254 fits, while 126 would need 256, so the cut falls between characters.
        QTest::newRow("200 x e-acute") << accented << accented << QString(125, QChar(0xE9)) + QStringLiteral(".txt");
    }

    void attachBytes()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        QFETCH(QString, copyName);
        const auto window = m_fx->makeWindow();
        const QByteArray bytes("unpacked bytes");
        window->AttachBytes(name, bytes);
        window->ShowFilesPanel();
        QCOMPARE(captions(*window), QStringList{fileName});
        QCOMPARE(window->fileNames(), QStringList{fileName});
        QVERIFY(panelShown(*window));
        // "unpacked bytes" is 14 bytes.
        QCOMPARE(window->statusText(0), QStringLiteral("14 Bytes"));
        const QString named = window->NamedCopyPath(rowNamed(*window, fileName));
        QCOMPARE(readAll(named), bytes);
        QCOMPARE(QFileInfo(named).fileName(), copyName.isEmpty() ? fileName : copyName);
        // Everything written lies inside the working folder.
        const QString workDirName = QFileInfo(window->workDir()).fileName();
        // Every entry in the temporary folder starts with the working folder's name. Separators or
        // ".." in the given name therefore wrote nothing outside it.
        for (const QString& entry : m_fx->tempEntries())
            QVERIFY2(entry.startsWith(workDirName), qPrintable(entry));
        // Comparing canonical paths resolves links and "..", so an escape through a link would
        // also fail here.
        QVERIFY(QFileInfo(named).canonicalFilePath().startsWith(QFileInfo(window->workDir()).canonicalFilePath()));
    }

    void fileCommandsOnALongName()
    {
        // Open, save and copy hand out the named copy; for a name longer than the file system
        // takes, that is the shortened copy, and each command works.
        const auto window = m_fx->makeWindow();
        const QString name = QString(200, QChar(0xE9)) + QStringLiteral(".pdf");
        window->AttachBytes(name, QByteArray("%PDF long"));
        window->ShowFilesPanel();
        rowNamed(*window, name)->setSelected(true);
        const QString shortName = QString(125, QChar(0xE9)) + QStringLiteral(".pdf");

        // Open hands the file's URL to the scripted dialogs; the test reads it back instead of
        // starting another program.
        window->findChild<QAction*>(QStringLiteral("Open1"))->trigger();
        QCOMPARE(m_fx->dialogs().openedUrls().size(), 1);
        const QString opened = m_fx->dialogs().openedUrls().first().toLocalFile();
        QCOMPARE(QFileInfo(opened).fileName(), shortName);
        QCOMPARE(readAll(opened), QByteArray("%PDF long"));

        const QString target = m_fx->sourcePath(QStringLiteral("saved.pdf"));
        m_fx->dialogs().setNextFile(target);
        window->findChild<QAction*>(QStringLiteral("SaveAs1"))->trigger();
        QCOMPARE(m_fx->dialogs().fileDialogs().size(), 1);
        // The save dialog suggests the shortened name, not the full 404-byte one.
        QCOMPARE(m_fx->dialogs().fileDialogs().first().request.initialName, shortName);
        QCOMPARE(readAll(target), QByteArray("%PDF long"));
        QVERIFY(m_fx->dialogs().messages().isEmpty());

        // Copying the selected row reports success for the shortened copy too.
        QVERIFY(window->CopySelectedFile());
    }

    void attachBytesTwiceUnderOneName()
    {
        // A message may carry two files of one name; each row keeps its own bytes.
        const auto window = m_fx->makeWindow();
        window->AttachBytes(QStringLiteral("same.txt"), QByteArray("one"));
        window->AttachBytes(QStringLiteral("same.txt"), QByteArray("two"));
        auto* list = control<QListWidget>(*window, "LVFiles");
        // Rows are reached by index, because rowNamed would return the first "same.txt" both
        // times.
        QCOMPARE(readAll(window->NamedCopyPath(list->item(0))), QByteArray("one"));
        QCOMPARE(readAll(window->NamedCopyPath(list->item(1))), QByteArray("two"));
        list->item(0)->setSelected(true);
        window->Clear1Click();
        QCOMPARE(window->fileNames(), QStringList{"same.txt"});
        // After row 0 is removed, the "two" row moves up to index 0 and still has its own bytes.
        QCOMPARE(readAll(window->NamedCopyPath(list->item(0))), QByteArray("two"));
    }

    void readOnlySourceLeavesNothing()
    {
        const QString source = m_fx->makeFile(QStringLiteral("locked.txt"), QByteArray("read only"));
        // The source is read-only for everyone. The stored and named copies made from it must
        // still be removable, by Clear2Click and by close alike.
        QVERIFY(QFile::setPermissions(source, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        auto window = m_fx->makeWindow();
        QCOMPARE(window->AddFiles({source}), 1);
        QVERIFY(!window->NamedCopyPath(rowNamed(*window, QStringLiteral("locked.txt"))).isEmpty());
        // Clear2Click empties the list but keeps the working folder and its owner file.
        window->Clear2Click();
        QCOMPARE(m_fx->tempEntries(), emptyWorkDir(*window));
        QCOMPARE(window->AddFiles({source}), 1);
        window->NamedCopyPath(rowNamed(*window, QStringLiteral("locked.txt")));
        // close returns true when the window actually closed; here all files could be removed.
        QVERIFY(window->close());
        QCOMPARE(m_fx->tempEntries(), QStringList());
        // Cleaning up never touches the source.
        QCOMPARE(readAll(source), QByteArray("read only"));
    }

    void nothingLeftAfterClose()
    {
        auto window = m_fx->makeWindow();
        // The ".hidden" file checks that cleanup also removes entries whose names start with a
        // dot.
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("a.txt"), 10), m_fx->makeFile(QStringLiteral(".hidden"), 5)}),
                 2);
        window->NamedCopyPath(rowNamed(*window, QStringLiteral("a.txt")));
        window->NamedCopyPath(rowNamed(*window, QStringLiteral(".hidden")));
        window->AttachBytes(QStringLiteral("b.txt"), QByteArray("bytes"));
        // A scratch file adds one more kind of entry that close must remove.
        QVERIFY(!window->NewWorkFile().isEmpty());
        QVERIFY(!m_fx->tempEntries().isEmpty());
        QVERIFY(window->close());
        // After close, the working folder itself is gone too, not just its contents.
        QCOMPARE(m_fx->tempEntries(), QStringList());
        QVERIFY(m_fx->dialogs().messages().isEmpty());

        // Closed without ever needing a file: no folder was made, none is looked for.
        window = m_fx->makeWindow();
        // A window that never needed a file has no working folder, and closing it raises no error
        // about a missing one.
        QVERIFY(window->close());
        QCOMPARE(m_fx->tempEntries(), QStringList());
    }

    void destroyedWithoutCloseLeavesNothing()
    {
        auto window = m_fx->makeWindow();
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("a.txt"), 10)}), 1);
        // Destroying the window without close cleans up the same way.
        window.reset();
        QCOMPARE(m_fx->tempEntries(), QStringList());
    }

    // Only a folder that is private (mode 0700), real, absolute and existing is used; every other
    // setting falls back to the temporary folder.
    void workingFolderPlace_data()
    {
        QTest::addColumn<QString>("runtime");  // how XDG_RUNTIME_DIR is set up
        QTest::addColumn<bool>("inRuntime");
        QTest::newRow("private runtime folder") << "private" << true;
        QTest::newRow("unset") << "unset" << false;
        // Adds group read and enter rights, giving mode 0750.
        QTest::newRow("others may enter") << "open" << false;
        // A link is refused even though it points at the private folder.
        QTest::newRow("a link to a folder") << "link" << false;
        QTest::newRow("relative") << "relative" << false;
        QTest::newRow("missing") << "missing" << false;
    }

    void workingFolderPlace()
    {
#ifndef Q_OS_LINUX
        QSKIP("the runtime folder is Linux's");
#else
        QFETCH(QString, runtime);
        QFETCH(bool, inRuntime);
        // The folder is made in every row, so each row can check afterwards that nothing was left
        // in it.
        const QString folder = m_fx->makeRuntimeFolder();
        QString value = folder;
        if (runtime == QLatin1String("open")) {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadGroup | QFile::ExeGroup));
        } else if (runtime == QLatin1String("link")) {
            value = folder + QStringLiteral("-link");
            QVERIFY(QFile::link(folder, value));
        } else if (runtime == QLatin1String("relative")) {
            value = QStringLiteral("runtime");
        } else if (runtime == QLatin1String("missing")) {
            value = folder + QStringLiteral("-gone");
        }
        // For "unset", XDG_RUNTIME_DIR is left as the fixture set it up, which per its header is
        // with no runtime folder.
        if (runtime != QLatin1String("unset"))
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(value));

        auto window = m_fx->makeWindow();
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("a.txt"), 10)}), 1);
        window->AttachBytes(QStringLiteral("b.txt"), QByteArray("unpacked"));
        // The working folder sits directly in the runtime folder or in the temporary folder.
        const QString expectedParent = inRuntime ? folder : m_fx->tempPath();
        QCOMPARE(QFileInfo(window->workDir()).absolutePath(), expectedParent);
        // Both the copied attachment and the unpacked one are stored directly in the working
        // folder.
        for (int row = 0; row < 2; ++row)
            QCOMPARE(QFileInfo(window->attachment(row)->StoredFile).absolutePath(), window->workDir());
        // The temporary folder stays empty exactly when the runtime folder was used.
        QCOMPARE(m_fx->tempEntries().isEmpty(), inRuntime);
        QVERIFY(window->close());
        // The runtime folder itself belongs to the fixture; only its contents must be gone.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(m_fx->tempEntries(), QStringList());
#endif
    }

    void attachmentsTheMemoryFolderHasNoRoomFor()
    {
#ifndef Q_OS_LINUX
        QSKIP("the runtime folder is Linux's");
#else
        const QString runtime = useRuntimeFolder();
        // A runtime folder of 17 MiB free; plenty on disk.
        constexpr quint64 kFree = quint64(17) << 20;
        // Replaces how the program asks for free space. The runtime folder reports 17 MiB
        // (17825792 bytes) and every other path 1 TiB (1 << 40 bytes).
        WorkFiles::setFreeSpaceQuery([runtime](const QString& path) -> std::optional<quint64> {
            return path.startsWith(runtime) ? kFree : quint64(1) << 40;
        });

        auto window = m_fx->makeWindow();
        // 700 KiB = 716800 bytes. The expected placement below has files this size go to disk
        // under 17 MiB free, while the 100-byte and 4-byte files stay in memory.
        const QByteArray large = QByteArray(700 * 1024, 'L');
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("small.txt"), 100),
                                   m_fx->makeFile(QStringLiteral("large.bin"), large)}),
                 2);
        window->AttachBytes(QStringLiteral("unpacked.bin"), large);
        window->AttachBytes(QStringLiteral("tiny.txt"), QByteArray("tiny"));
        QCOMPARE(captions(*window), (QStringList{"small.txt", "large.bin", "unpacked.bin", "tiny.txt"}));
        // What fits stays in memory; the rest goes to a second folder on disk, and is kept whole.
        const QString memory = QFileInfo(window->workDir()).absolutePath();
        QCOMPARE(memory, runtime);
        QStringList places;
        // Goes two levels up from each stored copy, to its folder's parent, which is either the
        // runtime folder or the temporary folder.
        for (int row = 0; row < 4; ++row)
            places << QFileInfo(QFileInfo(window->attachment(row)->StoredFile).absolutePath()).absolutePath();
        // tiny.txt comes after the two spilled files and still stays in memory, so one spill does
        // not send every later file to disk.
        QCOMPARE(places, (QStringList{runtime, m_fx->tempPath(), m_fx->tempPath(), runtime}));
        QCOMPARE(readAll(window->NamedCopyPath(rowNamed(*window, QStringLiteral("large.bin")))), large);
        QCOMPARE(readAll(window->NamedCopyPath(rowNamed(*window, QStringLiteral("unpacked.bin")))), large);
        QCOMPARE(readAll(window->NamedCopyPath(rowNamed(*window, QStringLiteral("tiny.txt")))), QByteArray("tiny"));
        // The folder on disk is marked and private like the other.
        const QStringList onDisk = QDir(m_fx->tempPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // All spilled files share a single folder on disk.
        QCOMPARE(onDisk.size(), 1);
        const QString spill = QDir(m_fx->tempPath()).filePath(onDisk.first());
        QCOMPARE(modeOf(spill), 0700);
        // Rows 1 and 2 are the two spilled files.
        for (int row : {1, 2})
            QCOMPARE(modeOf(window->attachment(row)->StoredFile), 0600);
        QVERIFY(QFileInfo::exists(QDir(spill).filePath(QLatin1String(WorkFiles::kOwnerFileName))));

        closeLeavesNothing(*window, runtime);
#endif
    }

    void attachmentsGoToDiskWhenTheMemoryFolderRefuses()
    {
#ifndef Q_OS_LINUX
        QSKIP("the runtime folder is Linux's");
#else
        const QString runtime = useRuntimeFolder();
        auto window = m_fx->makeWindow();
        window->AttachBytes(QStringLiteral("first.txt"), QByteArray("first"));
        QCOMPARE(QFileInfo(window->workDir()).absolutePath(), runtime);
        // The folder in memory takes no more files (full, as far as the program can tell).
        if (!setUnchangeable(window->workDir(), true))
            QSKIP("cannot keep a folder from changing here");
        window->AttachBytes(QStringLiteral("second.txt"), QByteArray("second"));
        const int added = window->AddFiles({m_fx->makeFile(QStringLiteral("third.txt"), QByteArray("third"))});
        // Undone before any check. A failing QCOMPARE returns at once, which would leave a folder
        // that cleanup cannot empty.
        setUnchangeable(window->workDir(), false);
        QCOMPARE(added, 1);
        QCOMPARE(captions(*window), (QStringList{"first.txt", "second.txt", "third.txt"}));
        // Both later attachments, unpacked and copied alike, land in a folder under the temporary
        // folder.
        for (int row : {1, 2})
            QCOMPARE(QFileInfo(QFileInfo(window->attachment(row)->StoredFile).absolutePath()).absolutePath(),
                     m_fx->tempPath());
        QCOMPARE(readAll(window->NamedCopyPath(rowNamed(*window, QStringLiteral("second.txt")))), QByteArray("second"));
        QCOMPARE(readAll(window->NamedCopyPath(rowNamed(*window, QStringLiteral("third.txt")))), QByteArray("third"));
        closeLeavesNothing(*window, runtime);
#endif
    }

    void namedCopyMovesToDiskWhenTheMemoryFolderRefuses()
    {
#ifndef Q_OS_LINUX
        QSKIP("the runtime folder is Linux's");
#else
        const QString runtime = useRuntimeFolder();
        auto window = m_fx->makeWindow();
        window->AttachBytes(QStringLiteral("report.pdf"), QByteArray("pdf bytes"));
        const QString stored = window->attachment(0)->StoredFile;
        QCOMPARE(QFileInfo(stored).absolutePath(), window->workDir());
        // The named copy cannot be made beside the stored copy (as when the memory folder has
        // filled up since): the attachment moves to disk instead of becoming unreachable.
        const QString blocker = QFileInfo(stored).dir().filePath(QFileInfo(stored).completeBaseName());
        // Creates a plain file named after the stored copy without its extension, beside it. The
        // test expects this to stop the named copy from being made there.
        QVERIFY(QFile(blocker).open(QIODevice::WriteOnly));
        const QString named = window->NamedCopyPath(rowNamed(*window, QStringLiteral("report.pdf")));
        QCOMPARE(QFileInfo(named).fileName(), QStringLiteral("report.pdf"));
        QCOMPARE(readAll(named), QByteArray("pdf bytes"));
        QVERIFY(named.startsWith(m_fx->tempPath()));
        // The stored copy is moved, not duplicated: its old path is gone.
        QVERIFY(!QFileInfo::exists(stored));
        QCOMPARE(readAll(window->attachment(0)->StoredFile), QByteArray("pdf bytes"));
        QCOMPARE(modeOf(window->attachment(0)->StoredFile), 0600);
        QCOMPARE(modeOf(named), 0600);
        // "pdf bytes" is 9 bytes, and the move leaves the total unchanged.
        QCOMPARE(window->TotalFilesSize(), quint64(9));
        // Removed before the close, so the runtime folder can be emptied.
        QVERIFY(QFile::remove(blocker));
        closeLeavesNothing(*window, runtime);
#endif
    }

    void permissions()
    {
#ifndef Q_OS_UNIX
        QSKIP("file modes exist on Linux and macOS only");
#else
        const auto window = m_fx->makeWindow();
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("a.txt"), 10)}), 1);
        window->AttachBytes(QStringLiteral("b.txt"), QByteArray("bytes"));
        const QString named = window->NamedCopyPath(rowNamed(*window, QStringLiteral("a.txt")));
        const QString scratch = window->NewWorkFile();
        QCOMPARE(modeOf(window->workDir()), 0700);
        QCOMPARE(modeOf(QFileInfo(named).absolutePath()), 0700);
        // Stored copies, the named copy and the scratch file are all readable and writable by the
        // owner only.
        for (const QString& file : {window->attachment(0)->StoredFile, window->attachment(1)->StoredFile, named, scratch})
            QCOMPARE(modeOf(file), 0600);
        const QString generated = QFileInfo(scratch).fileName();
        QVERIFY(generated.startsWith(QLatin1String("blo")) && generated.endsWith(QLatin1String(".tmp")));
        // "blo", up to four more characters and ".tmp" make at most 11 characters, as in
        // "blo1A2B.tmp".
        QVERIFY(generated.size() <= 11);
#endif
    }

    void unableToCreateWorkingDirectory()
    {
        const auto window = m_fx->makeWindow();
        // The window is shown and exposed first, so that its closing can be seen through
        // isVisible.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QString file = m_fx->makeFile(QStringLiteral("a.txt"), 10);
        // The temporary folder now points at a path that does not exist, so the working folder
        // cannot be made.
        m_fx->setSystemTempFolder(m_fx->sourcePath(QStringLiteral("no-such-folder")));
        m_fx->dialogs().setNextFiles({file});
        control<QToolButton>(*window, "SpeedButton5")->click();
        QCOMPARE(m_fx->dialogs().messages().size(), 1);
        const Dialogs::Message shown = m_fx->dialogs().messages().first();
        QCOMPARE(shown.title, QStringLiteral("Zelmarin"));
        QCOMPARE(shown.kind, Dialogs::Kind::Plain);
        QCOMPARE(shown.text, QStringLiteral("Unable to create working directory!"));
        QCOMPARE(window->attachmentCount(), 0);
        // The window is expected to close after the message. QTRY_VERIFY polls, since hiding may
        // only happen later through the event loop.
        QTRY_VERIFY(!window->isVisible());
        // The program does not create the missing parent folder either.
        QVERIFY(!QFileInfo::exists(m_fx->sourcePath(QStringLiteral("no-such-folder"))));
    }

    void folderThatCannotBeRemovedKeepsWindowOpen()
    {
#ifdef Q_OS_WIN
        // Windows keeps a file that another program holds open without sharing its deletion.
        const auto window = m_fx->makeWindow();
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("a.txt"), 10)}), 1);
        const std::wstring stored = QDir::toNativeSeparators(window->attachment(0)->StoredFile).toStdWString();
        // Opening the file with only FILE_SHARE_READ makes deleting it fail while this handle is
        // open.
        const HANDLE held = ::CreateFileW(stored.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
        // The handle is closed right after the attempt and before any check, so a failing check
        // cannot leave it open.
        const bool closed = window->close();
        ::CloseHandle(held);
        QVERIFY(!closed);
        QCOMPARE(m_fx->dialogs().messages().size(), 1);
        // The message text starts with "I/O error " followed by the system's error code, and
        // carries the error icon.
        QVERIFY(m_fx->dialogs().messages().first().text.startsWith(QStringLiteral("I/O error ")));
        QVERIFY(m_fx->dialogs().messages().first().errorIcon);
        // A later close tries again.
        QVERIFY(window->close());
        QCOMPARE(m_fx->tempEntries(), QStringList());
#elif !defined(Q_OS_UNIX)
        QSKIP("uses file modes");
#else
        const auto window = m_fx->makeWindow();
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("a.txt"), 10)}), 1);
        // Makes the temporary folder unchangeable, so the working folder cannot be removed from
        // it.
        if (!setUnchangeable(m_fx->tempPath(), true))
            QSKIP("cannot keep a folder from being removed here");
        const bool closed = window->close();
        // Undone before any check, for the same reason as in
        // attachmentsGoToDiskWhenTheMemoryFolderRefuses.
        setUnchangeable(m_fx->tempPath(), false);
        QVERIFY(!closed);
        // Exactly one message is raised. EPERM is expected when running as root, where the
        // immutable flag is what stops removal, and EACCES otherwise.
        QCOMPARE(m_fx->dialogs().messages().size(), 1);
        // The system's reason: no permission, or (under root) an unchangeable folder.
        QCOMPARE(m_fx->dialogs().messages().first().text, QStringLiteral("I/O error %1").arg(::geteuid() == 0 ? EPERM : EACCES));
        // The folder is left empty but still marked as this run's.
        QCOMPARE(m_fx->tempEntries(), emptyWorkDir(*window));
        QVERIFY(m_fx->dialogs().messages().first().errorIcon);
        // A later close tries again.
        QVERIFY(window->close());
        // The second close succeeds and removes the folder with its owner file.
        QCOMPARE(m_fx->tempEntries(), QStringList());
#endif
    }

private:
    // Points the program at a private runtime folder of this test's own.
    QString useRuntimeFolder() const
    {
        const QString runtime = m_fx->makeRuntimeFolder();
        // Set for the rest of the test, so every window made afterwards places its working folder
        // there.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        return runtime;
    }

    // Closing leaves neither the runtime folder nor the temporary folder holding anything.
    void closeLeavesNothing(TFormMain& window, const QString& runtime) const
    {
        // A failing check here returns from this helper only; QTest still records the failure for
        // the calling test.
        QVERIFY(window.close());
        QCOMPARE(m_fx->tempEntries(), QStringList());
        QCOMPARE(QDir(runtime).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    std::unique_ptr<AppFixture> m_fx;
};

// Expands to main: the headless platform is chosen unless one is already set, and the program's
// own application object is made before the tests run.
ZELMARIN_TEST_MAIN(TestAttachments)
#include "test_attachments.moc"
