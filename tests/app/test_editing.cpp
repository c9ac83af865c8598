// SPDX-License-Identifier: GPL-3.0-or-later
// The text area's commands and the commands on attachments: open, save, print, the clipboard
// commands on text and on files, the properties dialog, and which side Copy works on.
#include "fixture.h"

#include "app/FProperties.h"
#include "app/PrintDialog.h"
#include "components/ClipboardFileNames.h"
#include "ToolOutput.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextCursor>
#include <QToolButton>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

// The text area, looked up by its objectName; every check on typed text, selection and cursor
// position goes through it.
QPlainTextEdit* memo(const TFormMain& window) { return control<QPlainTextEdit>(window, "Memo1"); }

// The attachment list, looked up by its objectName; the commands on attachments act on its
// selected rows.
QListWidget* fileList(const TFormMain& window) { return control<QListWidget>(window, "LVFiles"); }

// A command by the objectName of its button or menu item.
void run(const TFormMain& window, const char* name)
{
    // A button is tried before an action, so a name held by both is clicked, not triggered; a name
    // found as neither records a test failure naming it.
    if (auto* button = control<QToolButton>(window, name))
        button->click();
    else if (auto* action = control<QAction>(window, name))
        action->trigger();
    else
        QFAIL(qPrintable(QStringLiteral("no command %1").arg(QLatin1String(name))));
}

// The attachments' file names in row order, so comparing whole lists checks order and duplicates
// as well as presence.
QStringList captions(const TFormMain& window)
{
    QStringList names;
    for (int row = 0; row < window.attachmentCount(); ++row)
        names << window.attachment(row)->FileName;
    return names;
}

// The first position becomes the anchor and the second the cursor, so end below start selects
// backwards: (11, 6) on "Hello world" selects "world" with the cursor at 6. The cursor is set back
// on the widget because textCursor() hands out a copy.
void selectText(const TFormMain& window, int start, int end)
{
    QTextCursor cursor = memo(window)->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    memo(window)->setTextCursor(cursor);
}

// The clipboard is application-wide, so anything left on it carries into the next test unless init
// clears it.
QClipboard* clipboard() { return QGuiApplication::clipboard(); }

} // namespace

// Qt Test calls init before and cleanup after every test function, once per data row for
// data-driven ones, so each row gets a fresh fixture and an empty clipboard.
class TestEditing : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // A new fixture per test keeps windows, files and recorded dialogs from one test out of
        // the next.
        m_fx = std::make_unique<AppFixture>();
        // Cleared so no paste or copy check can see what an earlier test put there.
        clipboard()->clear();
    }

    void cleanup()
    {
        // The properties runner, the print runner and the default locale are process-wide; they
        // are reset here so a test that replaced them cannot change the next one. The fixture goes
        // last.
        TFProperties::setModalRunner({});
        PrintDialog::setRunner({});
        QLocale::setDefault(QLocale::system());
        m_fx.reset();
    }

    // ---- Copy and paste of files ----

    void copyThenPasteFiles()
    {
        const auto window = m_fx->makeWindow();
        const QString source = m_fx->makeFile(QStringLiteral("letter.txt"), QByteArray("Dear friend"));
        QCOMPARE(window->AddFiles({source}), 1);
        window->ShowFilesPanel();
        fileList(*window)->item(0)->setSelected(true);
        // Copy on the selected row puts the attachment's file on the clipboard as a file name; the
        // checks below show the path holds the attachment's bytes.
        run(*window, "BtnCopyFile");

        const QStringList copied = ClipboardFileNames();
        QCOMPARE(copied.size(), 1);
        QCOMPARE(QFileInfo(copied.first()).fileName(), QStringLiteral("letter.txt"));
        QCOMPARE(readAll(copied.first()), QByteArray("Dear friend"));

        // The same window has that name already: nothing is added, and no text either.
        memo(*window)->setPlainText(QStringLiteral("typed"));
        // The paste button with a file already attached under that name: no second row, and the
        // typed text is untouched, so the paste does not fall back to text.
        run(*window, "SpeedButton3");
        QCOMPARE(captions(*window), QStringList{"letter.txt"});
        QCOMPARE(memo(*window)->toPlainText(), QStringLiteral("typed"));

        // A second window takes it, once.
        const auto other = m_fx->makeWindow();
        // The menu paste into a fresh window adds the file once and opens the files panel.
        run(*other, "Paste2");
        QCOMPARE(captions(*other), QStringList{"letter.txt"});
        QCOMPARE(readAll(other->attachment(0)->StoredFile), QByteArray("Dear friend"));
        QVERIFY(!control<QWidget>(*other, "PFiles")->isHidden());
        // The status bar shows the total size: "Dear friend" is 11 bytes.
        QCOMPARE(other->statusText(0), QStringLiteral("11 Bytes"));
        // A second paste of the same name adds nothing and, as the final check shows, reports
        // nothing either.
        run(*other, "BtnPasteFile");
        QCOMPARE(captions(*other), QStringList{"letter.txt"});
        QVERIFY(m_fx->dialogs().messages().isEmpty());
    }

    void pasteText_data()
    {
        QTest::addColumn<QString>("command");
        // Both paste commands run through the same checks.
        QTest::newRow("button") << "SpeedButton3";
        QTest::newRow("menu") << "Paste1";
    }

    void pasteText()
    {
        QFETCH(QString, command);
        const auto window = m_fx->makeWindow();
        memo(*window)->setPlainText(QStringLiteral("Hello cruel world"));
        // Positions 6 to 12 of "Hello cruel world" select "cruel ".
        selectText(*window, 6, 12);
        clipboard()->setText(QStringLiteral("kind "));
        // With only text on the clipboard there is no file to paste, so the command below goes on
        // to paste text.
        QVERIFY(!window->PasteFiles());
        run(*window, command.toLatin1().constData());
        QCOMPARE(memo(*window)->toPlainText(), QStringLiteral("Hello kind world"));
        // The pasted "kind " is 5 long and starts at 6, so the cursor ends at 11.
        QCOMPARE(memo(*window)->textCursor().position(), 11);
        QCOMPARE(window->attachmentCount(), 0);
    }

    void pasteFileListWithNothingAttachable()
    {
        // The clipboard names only a folder and a file that is gone: nothing can be attached,
        // yet the paste counts as done and no text is pasted.
        const auto window = m_fx->makeWindow();
        // setMimeData takes ownership of this object, so the test does not delete it.
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(m_fx->makeFolder(QStringLiteral("folder"))),
                       QUrl::fromLocalFile(m_fx->sourcePath(QStringLiteral("gone.txt")))});
        // Text beside the URLs shows that a clipboard holding file names is taken as a file paste
        // even when none can be attached.
        mime->setText(QStringLiteral("text beside the files"));
        clipboard()->setMimeData(mime);
        run(*window, "Paste1");
        QCOMPARE(window->attachmentCount(), 0);
        QVERIFY(memo(*window)->toPlainText().isEmpty());
        // Nothing was added, so the files panel stays hidden.
        QVERIFY(control<QWidget>(*window, "PFiles")->isHidden());
    }

    // ---- Which side Copy works on ----

    void focusRule()
    {
        const auto window = m_fx->makeWindow();
        // Focus changes and mouse clicks need a shown, active window.
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("photo.jpg"), 300)}), 1);
        window->ShowFilesPanel();
        QListWidget* list = fileList(*window);
        // Waits until the list has laid out its row, so the clicks below land on it.
        QTRY_VERIFY(list->isVisible() && list->visualItemRect(list->item(0)).isValid());
        memo(*window)->setFocus();
        memo(*window)->setPlainText(QStringLiteral("secret message"));
        // Positions 7 to 14 of "secret message" select "message".
        selectText(*window, 7, 14);

        // Clicking the attachment collapses the text selection to its start and makes the
        // list the side Copy works on.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QVERIFY(list->hasFocus());
        QVERIFY(list->item(0)->isSelected());
        QVERIFY(!memo(*window)->textCursor().hasSelection());
        // The text selection collapsed to its start, 7, when the list was clicked.
        QCOMPARE(memo(*window)->textCursor().position(), 7);
        QVERIFY(window->filesActive());
        // The copy button; with the list active it copies the attachment, not text.
        run(*window, "SpeedButton1");
        const QStringList copied = ClipboardFileNames();
        QCOMPARE(copied.size(), 1);
        QCOMPARE(QFileInfo(copied.first()).fileName(), QStringLiteral("photo.jpg"));

        // Even text selected afterwards without moving the focus (the buttons never take it)
        // ends the list's turn.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QVERIFY(window->filesActive());
        // Select All works on the text without moving focus, yet it ends the list's turn and
        // deselects the row.
        run(*window, "SelAllBtn");
        QVERIFY(!window->filesActive());
        QVERIFY(!list->item(0)->isSelected());
        // Copy now takes the text again.
        run(*window, "Copy1");
        QCOMPARE(clipboard()->text(), QStringLiteral("secret message"));

        // The list kept the focus, so a click on it leaves the text selected; Copy takes the
        // attachment all the same.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QVERIFY(window->filesActive());
        QCOMPARE(memo(*window)->textCursor().selectedText(), QStringLiteral("secret message"));
        run(*window, "SpeedButton1");
        // The same file names as the first copy.
        QCOMPARE(ClipboardFileNames(), copied);

        // A click in the text deselects the attachment; Copy with no selection copies nothing.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QVERIFY(window->filesActive());
        // A click near the top-left corner of the text area's viewport.
        QTest::mouseClick(memo(*window)->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(memo(*window)->hasFocus());
        QVERIFY(!list->item(0)->isSelected());
        QVERIFY(!window->filesActive());
        // A marker on the clipboard: with nothing selected on either side, Copy must leave it and
        // add no file names.
        clipboard()->setText(QStringLiteral("left alone"));
        run(*window, "SpeedButton1");
        QCOMPARE(clipboard()->text(), QStringLiteral("left alone"));
        QVERIFY(!clipboard()->mimeData()->hasUrls());
    }

    void enteringTheListByKey()
    {
        const auto window = m_fx->makeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("a.txt"), 3)}), 1);
        window->ShowFilesPanel();
        memo(*window)->setPlainText(QStringLiteral("one two three"));
        memo(*window)->setFocus();
        // Anchor 8 and cursor 4 on "one two three" select "two " backwards.
        selectText(*window, 8, 4);  // selected backwards
        // TabFocusReason makes this look like entering the list from the keyboard.
        fileList(*window)->setFocus(Qt::TabFocusReason);
        QVERIFY(fileList(*window)->hasFocus());
        QVERIFY(!memo(*window)->textCursor().hasSelection());
        // The selection collapses to its lower end, 4, which here is also where the cursor already
        // stood.
        QCOMPARE(memo(*window)->textCursor().position(), 4);
        // Entering by key does not make the list the side Copy works on; a click does.
        QVERIFY(!window->filesActive());
    }

    // ---- Open, save and properties of an attachment ----

    void openAttachment()
    {
        const auto window = m_fx->makeWindow();
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("song.mp3"), 10)}), 1);
        window->ShowFilesPanel();
        // With no row selected, Open does nothing.
        run(*window, "Open1");
        QVERIFY(m_fx->dialogs().openedUrls().isEmpty());

        QListWidgetItem* row = fileList(*window)->item(0);
        row->setSelected(true);
        run(*window, "Open1");
        // Open hands the system the row's named copy, not the stored file.
        const QString named = window->NamedCopyPath(row);
        QCOMPARE(m_fx->dialogs().openedUrls(), QList<QUrl>{QUrl::fromLocalFile(named)});

        // A named copy taken away is made again; a double click opens too.
        QVERIFY(QFile::remove(named));
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QListWidget* list = fileList(*window);
        QTRY_VERIFY(list->visualItemRect(row).isValid());
        // As the system delivers it: press, release, then the second press as a double click.
        const QPoint onRow = list->visualItemRect(row).center();
        // Click, double click, then release: the order the system delivers, so the double-click
        // handler sees a real second press.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onRow);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onRow);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, onRow);
        // One open from the menu and one from the double click.
        QCOMPARE(m_fx->dialogs().openedUrls().size(), 2);
        QCOMPARE(m_fx->dialogs().openedUrls().last(), QUrl::fromLocalFile(named));
        // The named copy was made again before opening.
        QVERIFY(QFileInfo::exists(named));
        QVERIFY(m_fx->dialogs().messages().isEmpty());
    }

    void saveAttachment_data()
    {
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("new file") << false;
        QTest::newRow("over an existing file") << true;
    }

    void saveAttachment()
    {
        QFETCH(bool, targetExists);
        const auto window = m_fx->makeWindow();
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("report.pdf"), QByteArray("%PDF new"))}), 1);
        fileList(*window)->item(0)->setSelected(true);
        const QString target = m_fx->sourcePath(QStringLiteral("saved/copy.pdf"));
        // The target's folder must exist; only the file is under test here.
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        // The existing file is longer than the new content, so a write that left old bytes behind
        // would fail the exact comparison below.
        if (targetExists)
            m_fx->makeFile(QStringLiteral("saved/copy.pdf"), QByteArray("an older and longer content"));

        // The fixture's dialogs answer the next file dialog with this path.
        m_fx->dialogs().setNextFile(target);
        run(*window, "SaveAs1");
        QCOMPARE(m_fx->dialogs().fileDialogs().size(), 1);
        const Dialogs::FileRequest asked = m_fx->dialogs().fileDialogs().first().request;
        QCOMPARE(asked.mode, Dialogs::FileMode::Save);
        QCOMPARE(asked.title, QStringLiteral("Save Attachment"));
        QCOMPARE(asked.filter, QStringLiteral("All Files|*.*"));
        QCOMPARE(asked.initialName, QStringLiteral("report.pdf"));
        QVERIFY(asked.defaultSuffix.isEmpty());
        QVERIFY(asked.confirmOverwrite);
        QCOMPARE(readAll(target), QByteArray("%PDF new"));
        // Hidden files are listed too, so a temporary or leftover file next to the saved copy
        // would show up here.
        QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{"copy.pdf"});
        QVERIFY(m_fx->dialogs().messages().isEmpty());

        // Cancelled: nothing is written.
        QVERIFY(QFile::remove(target));
        // No answer is queued for this dialog, which the test treats as cancelled, so no file
        // appears.
        run(*window, "SaveAs1");
        QVERIFY(!QFileInfo::exists(target));
    }

    void saveAttachmentFailure_data()
    {
        // Where the save goes, and the system's reason the message must give.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("reason");
        // Each row pairs a target with the system's wording of the error.
        QTest::newRow("a folder by that name") << "folder" << "Is a directory";
        QTest::newRow("no such folder") << "missing" << "No such file or directory";
#ifdef Q_OS_LINUX
        // Only on Linux, where folder permissions and the kernel's own folder can be relied on.
        QTest::newRow("a folder the system refuses") << "refused" << "Permission denied";
#endif
    }

    void saveAttachmentFailure()
    {
        QFETCH(QString, where);
        QFETCH(QString, reason);
        const auto window = m_fx->makeWindow();
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("data.bin"), 64)}), 1);
        fileList(*window)->item(0)->setSelected(true);
        QString target;
        if (where == QLatin1String("folder")) {
            // The chosen path is an existing folder.
            target = m_fx->makeFolder(QStringLiteral("taken"));
        } else if (where == QLatin1String("missing")) {
            // The path runs through folders that do not exist.
            target = m_fx->sourcePath(QStringLiteral("no/such/folder/data.bin"));
        } else {
            // A folder without write permission stops everyone but root; the kernel's own
            // folder refuses new files to root as well.
            const QString folder = m_fx->makeFolder(QStringLiteral("locked"));
            // Owner may read and enter the folder but not create files in it.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            target = QDir(folder).filePath(QStringLiteral("data.bin"));
            // A probe: if the test can still create a file there, it runs as root, so /sys is used
            // instead as a place new files are refused.
            if (QFile(target).open(QIODevice::WriteOnly))
                target = QStringLiteral("/sys/data.bin");
        }
        m_fx->dialogs().setNextFile(target);
        run(*window, "SaveAs1");
        // Exactly one message for the failed save.
        QCOMPARE(m_fx->dialogs().messages().size(), 1);
        const Dialogs::Message message = m_fx->dialogs().messages().first();
        QCOMPARE(message.kind, Dialogs::Kind::Plain);
        QCOMPARE(message.title, QStringLiteral("Zelmarin"));
#ifdef Q_OS_WIN
        // Windows words its reasons itself (and Wine otherwise still): one of its own, as a clause.
        const QString prefix = QStringLiteral("Zelmarin was unable to save the file due to ");
        // The text must go on past the prefix by at least the reason and the closing mark.
        QVERIFY2(message.text.startsWith(prefix) && message.text.size() > prefix.size() + 1, qPrintable(message.text));
        // The system's reason ends in a period, which must not stay before the closing "!".
        QVERIFY2(!message.text.endsWith(QLatin1String(".!")) && message.text.endsWith(QLatin1Char('!')),
                 qPrintable(message.text));
        QVERIFY2(!message.text.contains(QLatin1String("Windows error")), qPrintable(message.text));
        Q_UNUSED(reason);
#else
        // Elsewhere the system's reason is placed in the sentence word for word.
        QCOMPARE(message.text, QStringLiteral("Zelmarin was unable to save the file due to %1!").arg(reason));
#endif
        // No file was left at the target; in the folder case the folder is still there.
        QVERIFY(!QFileInfo(target).isFile());
    }

    void properties_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << qint64(0) << "0 Bytes";
        // 1536 bytes is 1.5 KB and shows as a whole "1 KB"; 1048576 bytes, exactly 1 MB, shows two
        // decimals.
        QTest::newRow("1536") << qint64(1536) << "1 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1.00 MB";
    }

    void properties()
    {
        QFETCH(qint64, size);
        QFETCH(QString, expected);
        // A fixed locale gives the decimal point in "1.00 MB"; cleanup restores the system locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const auto window = m_fx->makeWindow();
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("Notes 2024.txt"), size)}), 1);
        QStringList shown;
        // The runner stands in for showing the dialog, recording the name and size fields as they
        // were filled.
        TFProperties::setModalRunner([&shown](TFProperties& dialog) {
            shown << dialog.findChild<QLineEdit*>(QStringLiteral("LFilename"))->text()
                  << dialog.findChild<QLineEdit*>(QStringLiteral("LSize"))->text();
        });
        run(*window, "Properties1");
        // No row selected: the dialog is never shown.
        QVERIFY(shown.isEmpty());
        fileList(*window)->item(0)->setSelected(true);
        run(*window, "Properties1");
        QCOMPARE(shown, (QStringList{"Notes 2024.txt", expected}));
    }

    void rowWithoutStoredCopy_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("open") << "Open1";
        QTest::newRow("save") << "SaveAs1";
        QTest::newRow("properties") << "Properties1";
        QTest::newRow("copy") << "Copy2";
        QTest::newRow("copy button") << "BtnCopyFile";
    }

    void rowWithoutStoredCopy()
    {
        QFETCH(QString, command);
        const auto window = m_fx->makeWindow();
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("lost.txt"), 5)}), 1);
        // The stored file behind the row is deleted, leaving a row with nothing on disk.
        QVERIFY(QFile::remove(window->attachment(0)->StoredFile));
        fileList(*window)->item(0)->setSelected(true);
        bool propertiesShown = false;
        // Each possible effect gets a marker: a properties flag, clipboard text and a queued save
        // path.
        TFProperties::setModalRunner([&propertiesShown](TFProperties&) { propertiesShown = true; });
        clipboard()->setText(QStringLiteral("unchanged"));
        m_fx->dialogs().setNextFile(m_fx->sourcePath(QStringLiteral("out.txt")));
        run(*window, command.toLatin1().constData());
        // Whatever the command, none of the markers changes and no message is shown.
        QVERIFY(m_fx->dialogs().openedUrls().isEmpty());
        QVERIFY(m_fx->dialogs().fileDialogs().isEmpty());
        QVERIFY(m_fx->dialogs().messages().isEmpty());
        QVERIFY(!propertiesShown);
        QCOMPARE(clipboard()->text(), QStringLiteral("unchanged"));
        QVERIFY(!QFileInfo::exists(m_fx->sourcePath(QStringLiteral("out.txt"))));
    }

    // ---- Text files ----

    void openTextFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // Every encoding below must read back as this same greeting.
        const QString greeting = QStringLiteral("Gr\u00fc\u00dfe \u20ac 5\nzwei");
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC 5\nzwei") << greeting;
        QTest::newRow("UTF-8") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC 5\nzwei") << greeting;
        // Bytes not valid as UTF-8 are read in this single-byte encoding, and CR LF becomes a
        // plain newline.
        QTest::newRow("Windows-1252") << QByteArray("Gr\xFC\xDF" "e \x80 5\r\nzwei") << greeting;
        QTest::newRow("ASCII, CR LF") << QByteArray("plain\r\ntext\r\n") << QStringLiteral("plain\ntext\n");
        // A byte-order mark with nothing after it gives empty text.
        QTest::newRow("mark alone") << QByteArray("\xEF\xBB\xBF") << QString();
    }

    void openTextFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const auto window = m_fx->makeWindow();
        // An attachment added first shows that opening a text file keeps the attachments.
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("kept.bin"), 5)}), 1);
        memo(*window)->setPlainText(QStringLiteral("replaced"));
        const QString path = m_fx->makeFile(QStringLiteral("in.txt"), bytes);
        m_fx->dialogs().setNextFile(path);
        run(*window, "OpenBtn");
        // The dialog request must ask for an existing text file.
        const Dialogs::FileRequest asked = m_fx->dialogs().fileDialogs().first().request;
        QCOMPARE(asked.mode, Dialogs::FileMode::Open);
        QCOMPARE(asked.title, QStringLiteral("Open Text File"));
        QCOMPARE(asked.filter, QStringLiteral("Text Files|*.txt"));
        QCOMPARE(asked.defaultSuffix, QStringLiteral("txt"));
        QCOMPARE(memo(*window)->toPlainText(), expected);
        QCOMPARE(window->attachmentCount(), 1);
        QVERIFY(m_fx->dialogs().messages().isEmpty());
    }

    void openTextFileFailure_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("folder") << "folder";
        QTest::newRow("too large") << "large";
    }

    void openTextFileFailure()
    {
        QFETCH(QString, kind);
        const auto window = m_fx->makeWindow();
        memo(*window)->setPlainText(QStringLiteral("still here"));
        // The default case: a path to no file at all.
        QString path = m_fx->sourcePath(QStringLiteral("gone.txt"));
        if (kind == QLatin1String("folder")) {
            path = m_fx->makeFolder(QStringLiteral("a folder.txt"));
        } else if (kind == QLatin1String("large")) {
            // Sparse: more bytes than the text area could take in any reading.
            path = m_fx->makeFile(QStringLiteral("huge.txt"), QByteArray());
            QFile file(path);
            // Resizing an empty file makes a sparse file one byte past three times the text limit
            // without writing its bytes.
            QVERIFY(file.resize(3 * TFormMain::kMaxTextLength + 1));
        }
        m_fx->dialogs().setNextFile(path);
        run(*window, "OpenBtn");
        QCOMPARE(m_fx->dialogs().messages().size(), 1);
        const Dialogs::Message report = m_fx->dialogs().messages().first();
        // Every failure is reported with the error icon and names the file as the system writes
        // paths.
        QVERIFY(report.errorIcon);
        QCOMPARE(report.title, QStringLiteral("Zelmarin"));
        QVERIFY2(report.text.contains(QDir::toNativeSeparators(path)), qPrintable(report.text));
        // The text area keeps its text after a failed open.
        QCOMPARE(memo(*window)->toPlainText(), QStringLiteral("still here"));
    }

    void saveTextFile()
    {
        const auto window = m_fx->makeWindow();
        memo(*window)->setPlainText(QStringLiteral("Gr\u00fc\u00dfe \u20ac\nzwei"));
        // The old content is longer than the new text, so leftover bytes would show in the
        // comparison.
        const QString target = m_fx->makeFile(QStringLiteral("out.txt"), QByteArray("old and longer content"));
        m_fx->dialogs().setNextFile(target);
        run(*window, "SaveBtn");
        const Dialogs::FileRequest asked = m_fx->dialogs().fileDialogs().first().request;
        QCOMPARE(asked.mode, Dialogs::FileMode::Save);
        QCOMPARE(asked.title, QStringLiteral("Save Text File"));
        QCOMPARE(asked.filter, QStringLiteral("Text Files|*.txt"));
        QCOMPARE(asked.defaultSuffix, QStringLiteral("txt"));
        QVERIFY(asked.confirmOverwrite);
        // Saved as UTF-8 with no byte-order mark.
        QByteArray expected("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\nzwei");
#ifdef Q_OS_WIN
        // On Windows newlines are written as CR LF.
        expected.replace("\n", "\r\n");
#endif
        QCOMPARE(readAll(target), expected);
        QVERIFY(m_fx->dialogs().messages().isEmpty());

        // A file that cannot be written is the general error report's, and nothing is left.
        const QString folder = m_fx->makeFolder(QStringLiteral("no file.txt"));
        m_fx->dialogs().setNextFile(folder);
        run(*window, "SaveBtn");
        QCOMPARE(m_fx->dialogs().messages().size(), 1);
        QVERIFY(m_fx->dialogs().messages().first().errorIcon);
        QVERIFY(QFileInfo(folder).isDir());
        // Only the first save's file is in the folder; a leftover temporary file would show up
        // here.
        QCOMPARE(QDir(m_fx->sourcePath(QString())).entryList(QDir::Files | QDir::Hidden), QStringList{"out.txt"});
    }

#ifdef Q_OS_LINUX
    // A save the disk cuts short (here: files may grow to 4 KB only) is an error, and the file
    // that was there keeps every byte. The text is smaller than a write buffer, so a buffered
    // save would only meet the limit when it is committed.
    void saveCutShortKeepsTheOldFile()
    {
        const auto window = m_fx->makeWindow();
        // 300 lines of 22 bytes make 6600 bytes, past the 4096-byte limit set below.
        memo(*window)->setPlainText(QString(QStringLiteral("A line of the letter.\n")).repeated(300));
        const QByteArray old("the earlier letter");
        const QString target = m_fx->makeFile(QStringLiteral("letter.txt"), old);
        m_fx->dialogs().setNextFile(target);

        // The current limits are kept to be put back right after the save.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // Without ignoring SIGXFSZ, passing the file-size limit would end the process instead of
        // failing the write.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = 4096;
        // Only the soft limit is lowered, so it can be raised back to the saved value.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        run(*window, "SaveBtn");
        // Limits and handler are restored before any check, so a failing check cannot leave them
        // in place.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(m_fx->dialogs().messages().size(), 1);
        QVERIFY(m_fx->dialogs().messages().first().errorIcon);
        // The earlier letter keeps every byte.
        QCOMPARE(readAll(target), old);
        // No temporary file is left beside the letter.
        QCOMPARE(QDir(m_fx->sourcePath(QString())).entryList(QDir::Files | QDir::Hidden), QStringList{"letter.txt"});
    }
#endif

    void saveProposesTheNameLastOpened()
    {
        const auto window = m_fx->makeWindow();
        // With no answer queued the dialog is cancelled; nothing has been opened, so no name is
        // proposed.
        run(*window, "SaveBtn");
        QVERIFY(m_fx->dialogs().fileDialogs().last().request.initialName.isEmpty());

        const QString opened = m_fx->makeFile(QStringLiteral("opened.txt"), QByteArray("text"));
        m_fx->dialogs().setNextFile(opened);
        // Opening a file makes its path the name proposed from then on.
        run(*window, "OpenBtn");
        m_fx->dialogs().setNextFile(m_fx->sourcePath(QStringLiteral("elsewhere.txt")));
        run(*window, "SaveBtn");
        // The proposal is the full path of the file opened, not the path last saved to.
        QCOMPARE(m_fx->dialogs().fileDialogs().last().request.initialName, opened);
        // The save to another path wrote the opened text there.
        QCOMPARE(readAll(m_fx->sourcePath(QStringLiteral("elsewhere.txt"))), QByteArray("text"));
        // Saving elsewhere did not change the proposal.
        run(*window, "SaveBtn");
        QCOMPARE(m_fx->dialogs().fileDialogs().last().request.initialName, opened);
        // The Open dialog offers it again too.
        run(*window, "OpenBtn");
        QCOMPARE(m_fx->dialogs().fileDialogs().last().request.initialName, opened);
        // The Open dialog had no answer queued, so the text stays as it was.
        QCOMPARE(memo(*window)->toPlainText(), QStringLiteral("text"));
    }

    // ---- Printing ----

    void print()
    {
        // The printout is read back as text and page count, which needs both tools.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("pdftotext and pdfinfo (poppler-utils) are needed to read the printout");
        const auto window = m_fx->makeWindow();
        QStringList lines;
        for (int i = 1; i <= 150; ++i)
            lines << QStringLiteral("Line %1 of the message").arg(i, 3, 10, QLatin1Char('0'));
        memo(*window)->setPlainText(lines.join(QLatin1Char('\n')));
        const QString pdf = QDir(m_fx->tempPath()).filePath(QStringLiteral("printout.pdf"));
        // The runner stands in for the print dialog: it sends output to a PDF file and confirms.
        PrintDialog::setRunner([&pdf](QWidget*, QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        // The two times bracket the moment the title was taken.
        const QDateTime before = QDateTime::currentDateTime();
        run(*window, "PrintBtn");
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY(m_fx->dialogs().messages().isEmpty());

        // Layout mode keeps each line whole; "-" sends the text to standard output.
        const QString text = toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        for (const QString& line : lines)
            QVERIFY2(text.contains(line), qPrintable(line));
        const QString info = toolOutput(QStringLiteral("pdfinfo"), {pdf});
        const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
        QVERIFY(pages.hasMatch());
        // The text ran onto at least two pages.
        QVERIFY(pages.captured(1).toInt() >= 2);
        // Titled with the date and time of the print, as the user's locale writes them.
        const QRegularExpressionMatch title = QRegularExpression(QStringLiteral("Title:\\s+([^\\n]*)")).match(info);
        QStringList expectedTitles;
        const QLocale locale;
        // Every whole second from the start time, milliseconds dropped, up to the end time is a
        // valid title: 10:15:30.700 to 10:15:31.200 allows 10:15:30 and 10:15:31.
        for (QDateTime at = before.addMSecs(-before.time().msec()); at <= after; at = at.addSecs(1))
            expectedTitles << locale.toString(at.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                    + locale.toString(at.time(), QLocale::LongFormat);
        QVERIFY2(expectedTitles.contains(title.captured(1).trimmed()), qPrintable(info));
    }

    void printCancelledOrFailing()
    {
        const auto window = m_fx->makeWindow();
        memo(*window)->setPlainText(QStringLiteral("not printed"));
        QString pdf = QDir(m_fx->tempPath()).filePath(QStringLiteral("cancelled.pdf"));
        // Returning false acts as a cancelled dialog: no file and no message.
        bool confirm = false;
        // The lambda holds pdf and confirm by reference, so the changes made below reach the
        // second print.
        PrintDialog::setRunner([&pdf, &confirm](QWidget*, QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return confirm;
        });
        run(*window, "PrintBtn");
        QVERIFY(!QFileInfo::exists(pdf));
        QVERIFY(m_fx->dialogs().messages().isEmpty());

        confirm = true;
        // A path into folders that do not exist makes the confirmed print fail.
        pdf = QDir(m_fx->tempPath()).filePath(QStringLiteral("no/such/folder/out.pdf"));
        run(*window, "PrintBtn");
        QCOMPARE(m_fx->dialogs().messages().size(), 1);
        // The failure is reported with the error icon.
        QVERIFY(m_fx->dialogs().messages().first().errorIcon);
    }

    // ---- Editing commands ----

    void editing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("clipboardText");
        const QString keep = QStringLiteral("kept");
        // Cutting 0 to 6 of "Hello world" leaves "world" and puts "Hello " on the clipboard.
        QTest::newRow("cut button") << "SpeedButton2" << 0 << 6 << "world" << "" << "Hello ";
        QTest::newRow("cut menu") << "Cut1" << 6 << 11 << "Hello " << "" << "world";
        // An empty selection cuts nothing and leaves the clipboard as it was.
        QTest::newRow("cut nothing") << "Cut1" << 3 << 3 << "Hello world" << "" << keep;
        QTest::newRow("copy button") << "SpeedButton1" << 0 << 5 << "Hello world" << "Hello" << "Hello";
        // A backwards selection is copied the same as a forward one.
        QTest::newRow("copy menu") << "Copy1" << 11 << 6 << "Hello world" << "world" << "world";
        // Delete removes the selection without touching the clipboard.
        QTest::newRow("delete") << "Delete1" << 5 << 11 << "Hello" << "" << keep;
        // Select All selects the whole text whatever was selected before, even an empty selection.
        QTest::newRow("select all button") << "SelAllBtn" << 2 << 2 << "Hello world" << "Hello world" << keep;
        QTest::newRow("select all menu") << "SelectAll1" << 0 << 1 << "Hello world" << "Hello world" << keep;
    }

    void editing()
    {
        QFETCH(QString, command);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, text);
        QFETCH(QString, selected);
        QFETCH(QString, clipboardText);
        const auto window = m_fx->makeWindow();
        memo(*window)->setPlainText(QStringLiteral("Hello world"));
        selectText(*window, start, end);
        // Matches the "kept" value in the table, so rows that must not touch the clipboard can
        // check it.
        clipboard()->setText(QStringLiteral("kept"));
        run(*window, command.toLatin1().constData());
        QCOMPARE(memo(*window)->toPlainText(), text);
        QCOMPARE(memo(*window)->textCursor().selectedText(), selected);
        QCOMPARE(clipboard()->text(), clipboardText);
    }

    void undo_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("button") << "SpeedButton4";
        QTest::newRow("menu") << "Undo1";
    }

    void undo()
    {
        QFETCH(QString, command);
        const auto window = m_fx->makeWindow();
        memo(*window)->setPlainText(QStringLiteral("Hello world"));
        selectText(*window, 0, 6);
        // A delete first, so there is an edit to undo.
        run(*window, "Delete1");
        QCOMPARE(memo(*window)->toPlainText(), QStringLiteral("world"));
        run(*window, command.toLatin1().constData());
        QCOMPARE(memo(*window)->toPlainText(), QStringLiteral("Hello world"));
    }

    void clearLeavesTheAttachments()
    {
        const auto window = m_fx->makeWindow();
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("a.txt"), 10), m_fx->makeFile(QStringLiteral("b.txt"), 20)}),
                 2);
        window->ShowFilesPanel();
        memo(*window)->setPlainText(QStringLiteral("some text\nover lines"));
        // New clears the text only.
        run(*window, "BtnNew");
        QVERIFY(memo(*window)->toPlainText().isEmpty());
        QCOMPARE(captions(*window), (QStringList{"a.txt", "b.txt"}));
        QVERIFY(!control<QWidget>(*window, "PFiles")->isHidden());
        // The status still shows both attachments: 10 + 20 = 30 bytes.
        QCOMPARE(window->statusText(0), QStringLiteral("30 Bytes"));
    }

private:
    // Made in init and reset in cleanup, so it lives for one test function or one data row.
    std::unique_ptr<AppFixture> m_fx;
};

// Builds the test runner's entry point for this class.
ZELMARIN_TEST_MAIN(TestEditing)
#include "test_editing.moc"
