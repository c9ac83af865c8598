// SPDX-License-Identifier: GPL-3.0-or-later
#include "DialogsTests.h"

#include "app/FHelp.h"
#include "app/FProperties.h"
#include "app/HelpViewer.h"
#include "components/Dialogs.h"
#include "components/UrlLabel.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

using zelmarin::Dialogs;
using zelmarin::ScriptedDialogs;
using zelmarin::TFHelp;
using zelmarin::TFProperties;
using zelmarin::THelpViewer;
using zelmarin::TUrlLabel;

namespace {

template <typename T>
T* child(QObject& parent, const char* name)
{
    // This returns null when no child of type `T` has that name; most callers dereference the
    // result directly.
    return parent.findChild<T*>(QLatin1String(name));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file gives a marker text rather than empty bytes, so comparisons with "" or
    // real contents fail visibly.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // This is true only if the file opened and every byte was written. `WriteOnly` truncates an
    // existing file.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The first page links to second.html by a relative path and to an outside web address. The titles
// tell a test which page a viewer shows.
const QByteArray kFirstPage = "<html><head><title>Guide Start</title></head><body>"
                              "<p><a href=\"second.html\">next</a> <a href=\"https://example.org/x\">web</a></p>"
                              "</body></html>";
const QByteArray kSecondPage = "<html><head><title>Guide Second</title></head><body>two</body></html>";

// The controls of a window, as a screen reader finds them, that have no name to be read out;
// each as "role of objectName".
QStringList unnamedControls(QAccessibleInterface* node)
{
    QStringList unnamed;
    // The walk is recursive and depth first. Each child is reported if unnamed, and its own
    // children are checked either way.
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child)
            continue;
        // Bars that scroll and plain panels hold nothing to read; what is in them is looked at.
        const QAccessible::Role role = child->role();
        const bool container = role == QAccessible::Client || role == QAccessible::Pane
                               || role == QAccessible::Border || role == QAccessible::ScrollBar
                               || role == QAccessible::Grouping;
        // Container roles are exempt from needing a name. Every other role with a blank or
        // all-whitespace name is reported.
        if (!container && child->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 %2").arg(int(role)).arg(child->object() ? child->object()->objectName() : QString());
        unnamed << unnamedControls(child);
    }
    return unnamed;
}

// The guide is expected in the directory of the running test executable.
QString shippedGuide() { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zelmarin.html")); }

} // namespace

class TestFHelp : public QObject {
    Q_OBJECT

private slots:
    // The guide keeps its size in the user's settings: here, a folder of this run.
    void initTestCase()
    {
        // `setPath` sends all user-scope native settings to this run's temporary folder. It must
        // run before any `QSettings` reads them.
        QVERIFY(m_settings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    }
    void init()
    {
        m_dialogs = &ScriptedDialogs::install();
        // The app's settings are cleared before each test, so a size stored by one test cannot
        // reach the next.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quorval"), QStringLiteral("Zelmarin")).clear();
    }
    void cleanup() { Dialogs::setBackend(nullptr); }

    void quickStartTextIsCrLfLines()
    {
        const QString text = TFHelp::QuickStartText();
        // The text starts and ends with CR LF. Removing every CR LF must leave no lone CR or LF.
        QVERIFY(text.startsWith(QStringLiteral("\r\n")));
        QVERIFY(text.endsWith(QStringLiteral("\r\n")));
        QVERIFY2(!QString(text).remove(QStringLiteral("\r\n")).contains(QRegularExpression(QStringLiteral("[\r\n]"))),
                 "a line break that is not CR LF");
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 38);  // 37 lines and the nothing after the last CR LF
        QCOMPARE(lines.last(), QString());

        const QList<int> emptyLines{1, 4, 6, 13, 15, 20, 24, 25, 27, 32, 34};
        for (int number = 1; number <= 37; ++number)
            QCOMPARE(lines.at(number - 1).isEmpty(), emptyLines.contains(number));
    }

    void quickStartLines_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("line");
        QTest::newRow("title") << 2 << "Zelmarin Quick Start";
        QTest::newRow("rule") << 3 << "-====== ><^> ======-";
        QTest::newRow("first heading") << 5 << "To Encrypt to text for email:";
        QTest::newRow("four blanks") << 9 << "    and drag any files you wish to include in the";
        QTest::newRow("four blanks again") << 10 << "    message into the window";
        QTest::newRow("quotes") << 11 << "3. Click 'Encrypt Window'";
        QTest::newRow("decrypt step") << 18 << "3. Click 'Decrypt Window' and the extracted message";
        QTest::newRow("tip") << 21 << "Tip: The 'Decrypt from Clipboard' and";
        QTest::newRow("seven blanks") << 22 << "       'Encrypt to Clipboard' operations make";
        QTest::newRow("seven blanks again") << 23 << "       this easier";
        QTest::newRow("file heading") << 26 << "To Encrypt to a File:";
        QTest::newRow("long line") << 31 << "3. Click 'Encrypt to File' and specify a filename to be saved";
        QTest::newRow("decrypt file") << 36 << "2. Click 'Decrypt File' and select the file to be decrypted";
        QTest::newRow("last") << 37 << "3. The extracted message and any files will be displayed";
    }

    void quickStartLines()
    {
        QFETCH(int, number);
        QFETCH(QString, line);
        // The line number is 1-based, so row 2 reads `at(1)`, the line after the leading CR LF.
        QCOMPARE(TFHelp::QuickStartText().split(QStringLiteral("\r\n")).at(number - 1), line);
    }

    void layout()
    {
        TFHelp help;
        QCOMPARE(help.windowTitle(), QStringLiteral("Zelmarin Quick Start"));
        const Qt::WindowFlags flags = help.windowFlags();
        // It is a tool window that stays on top, with a close button but no minimize button. Being
        // non-modal, it leaves other windows usable.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QCOMPARE(help.size(), QSize(392, 217));
        QCOMPARE(help.windowModality(), Qt::NonModal);

        QCOMPARE(child<QFrame>(help, "Panel1")->geometry(), QRect(0, 0, 392, 33));
        auto* logo = child<QLabel>(help, "Image2");
        QCOMPARE(logo->geometry(), QRect(4, 6, 108, 22));
        // A non-null pixmap shows that the logo image actually loaded.
        QVERIFY2(!logo->pixmap().isNull(), "the logo did not render");
        QCOMPARE(logo->toolTip(), TFHelp::kMakerUrl);
        // The URL is pinned to its constant, and the logo's tooltip must use that same constant.
        QCOMPARE(TFHelp::kMakerUrl, QStringLiteral("http://www.zelmarin.io"));

        auto* memo = child<QPlainTextEdit>(help, "Memo2");
        QCOMPARE(memo->geometry(), QRect(0, 33, 392, 151));
        QVERIFY(memo->isReadOnly());
        // The scroll bar stays visible even when the whole text fits.
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

        QCOMPARE(child<QFrame>(help, "Panel3")->geometry(), QRect(0, 184, 392, 33));
        auto* more = child<QPushButton>(help, "BitBtn1");
        QCOMPARE(more->text(), QStringLiteral("More Help..."));
        QCOMPARE(more->geometry(), QRect(248, 5, 69, 25));
        // The button belongs to `Panel3`, so its geometry is relative to that panel, not to the
        // window.
        QCOMPARE(more->parentWidget()->objectName(), QStringLiteral("Panel3"));
        auto* close = child<QPushButton>(help, "BitBtn2");
        QCOMPARE(close->text(), QStringLiteral("Close"));
        QCOMPARE(close->geometry(), QRect(320, 5, 69, 25));
        // Each caption must fit with 2 pixels to spare, measured in the button's own font.
        for (QPushButton* button : {more, close})
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= button->width() - 2, "caption cut off");
    }

    void linkToTheMaker()
    {
        TFHelp help;
        auto* link = child<TUrlLabel>(help, "UrlLabel1");
        QVERIFY(link);
        QCOMPARE(link->pos(), QPoint(156, 11));
        QCOMPARE(link->parentWidget()->objectName(), QStringLiteral("Panel1"));
        // `Choose()` must be `ltURL` and `URLorEMAIL()` the maker constant, with `ShowHint()` on
        // so the tooltip appears.
        QCOMPARE(link->Choose(), TUrlLabel::ltURL);
        QCOMPARE(link->URLorEMAIL(), TFHelp::kMakerUrl);
        QVERIFY(link->ShowHint());
        QCOMPARE(link->toolTip(), QStringLiteral("Click here for the makers of the Zelmarin!"));

        // The window is shown first so the click lands on a visible widget. The URL is recorded by
        // the scripted backend, not launched.
        help.showQuickStart();
        QTest::mouseClick(link->caption(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(m_dialogs->openedUrls(), QList<QUrl>{QUrl(TFHelp::kMakerUrl)});
    }

    void quickStartReplacesTheText()
    {
        TFHelp help;
        auto* memo = child<QPlainTextEdit>(help, "Memo2");
        // The leftover text must be replaced, not appended to, and showing twice must not add the
        // text twice.
        memo->setPlainText(QStringLiteral("left over"));
        help.showQuickStart();
        help.showQuickStart();
        QVERIFY(help.isVisible());
        // The stored CR LF pairs read back as single LF. That gives 38 blocks: 37 lines plus the
        // empty block after the last break.
        const QString expected = QString(TFHelp::QuickStartText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(memo->toPlainText(), expected);
        QCOMPARE(memo->blockCount(), 38);
    }

    void closeHidesAndShowingAgainKeepsTheWindow()
    {
        TFHelp help;
        // `QPointer` would turn null if closing deleted the window, so this checks that close only
        // hides it.
        QPointer<TFHelp> alive(&help);
        help.showQuickStart();
        QTest::mouseClick(child<QPushButton>(help, "BitBtn2"), Qt::LeftButton);
        QVERIFY(!help.isVisible());
        help.showQuickStart();
        QVERIFY(help.isVisible());
        QCOMPARE(child<QPlainTextEdit>(help, "Memo2")->blockCount(), 38);

        help.close();  // the close box
        QVERIFY(alive);
        QVERIFY(!help.isVisible());
        // This counts the top-level widgets named "FHelp". Showing again must reuse this window,
        // not create a second one.
        const auto helpWindows = [] {
            int count = 0;
            for (QWidget* window : QApplication::topLevelWidgets())
                count += window->objectName() == QLatin1String("FHelp");
            return count;
        };
        QCOMPARE(helpWindows(), 1);
    }

    void moreHelpWithoutTheFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        TFHelp help;
        // The candidates are tried in order, and here neither exists as a file.
        help.setHelpFileCandidates({dir.filePath(QStringLiteral("zelmarin.html")),
                                    dir.filePath(QStringLiteral("share/zelmarin/zelmarin.html"))});
        // A folder at the first candidate must not count as finding the help file.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("zelmarin.html")));  // a folder is no help file
        QTest::mouseClick(child<QPushButton>(help, "BitBtn1"), Qt::LeftButton);

        QCOMPARE(m_dialogs->messages().size(), 1);
        const Dialogs::Message& shown = m_dialogs->messages().first();
        QCOMPARE(shown.kind, Dialogs::Kind::Plain);
        QCOMPARE(shown.title, QStringLiteral("Zelmarin"));
        QCOMPARE(shown.buttons, Dialogs::Buttons::Ok);
        // The message lines are split by CR alone, with an empty line second, and no LF anywhere.
        QCOMPARE(shown.text.split(QLatin1Char('\r')),
                 QStringList({QStringLiteral("The Help file cannot be found!"), QString(),
                              QStringLiteral("Please ensure that it is installed in the same"),
                              QStringLiteral("directory as the Zelmarin program and try again.")}));
        QVERIFY(!shown.text.contains(QLatin1Char('\n')));
        // When the file is missing, no viewer is created.
        QVERIFY(!help.helpViewer());
    }

    void moreHelpOpensTheFirstPage()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("share/zelmarin")));
        const QString guide = dir.filePath(QStringLiteral("share/zelmarin/zelmarin.html"));
        QVERIFY(writeFile(guide, kFirstPage));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("share/zelmarin/second.html")), kSecondPage));
        TFHelp help;
        // The first candidate is absent, so the path resolves to the second one.
        help.setHelpFileCandidates({dir.filePath(QStringLiteral("zelmarin.html")), guide});
        QCOMPARE(help.helpFilePath(), guide);

        QTest::mouseClick(child<QPushButton>(help, "BitBtn1"), Qt::LeftButton);
        THelpViewer* viewer = help.helpViewer();
        QVERIFY(viewer);
        QVERIFY(viewer->isVisible());
        QCOMPARE(viewer->pageTitle(), QStringLiteral("Guide Start"));
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Guide Start"));
        QVERIFY(m_dialogs->messages().isEmpty());

        // A link inside the help stays in the viewer; "More Help..." goes back to the first page.
        auto* browser = child<QTextBrowser>(*viewer, "Browser");
        // Emitting `anchorClicked` directly acts as a click on the link without depending on
        // layout.
        emit browser->anchorClicked(QUrl(QStringLiteral("second.html")));
        QCOMPARE(viewer->pageTitle(), QStringLiteral("Guide Second"));
        QTest::mouseClick(child<QPushButton>(help, "BitBtn1"), Qt::LeftButton);
        // The same viewer is reused and reset to the first page. Links inside the help are never
        // passed to the desktop.
        QCOMPARE(help.helpViewer(), viewer);
        QCOMPARE(viewer->pageTitle(), QStringLiteral("Guide Start"));
        QVERIFY(m_dialogs->openedUrls().isEmpty());
    }

    // Save Web Page copies the page installed beside the guide, whole, over a file that was
    // there; without one it says where it looked; a copy that cannot be written says why.
    void saveWebPage_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("targetWritable");
        QTest::newRow("copied") << true << true;
        QTest::newRow("not installed") << false << true;
        QTest::newRow("cannot write") << true << false;
    }

    void saveWebPage()
    {
        QFETCH(bool, installed);
        QFETCH(bool, targetWritable);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("share/zelmarin")));
        const QString guide = dir.filePath(QStringLiteral("share/zelmarin/zelmarin.html"));
        QVERIFY(writeFile(guide, kFirstPage));
        const QString page = dir.filePath(QStringLiteral("share/zelmarin/zelmarin-web.html"));
        // The page ends with '\n', so the byte comparison later shows the copy was not converted
        // as text.
        const QByteArray pageBytes("<!doctype html><title>page</title>\n");
        if (installed)
            QVERIFY(writeFile(page, pageBytes));
        // A folder that is a file: no copy can be made in it, not even by root.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("blocker")), "a file"));
        const QString target = dir.filePath(targetWritable ? QStringLiteral("for-them.html")
                                                           : QStringLiteral("blocker/for-them.html"));
        // The writable target already holds "kept", which checks that it is overwritten. The
        // unwritable one lies under a regular file.
        if (targetWritable)
            QVERIFY(writeFile(target, "kept"));
        // The next save dialog answers with this path.
        m_dialogs->setNextFile(target);

        TFHelp help;
        help.setHelpFileCandidates({guide});
        QTest::mouseClick(child<QPushButton>(help, "BitBtn1"), Qt::LeftButton);
        THelpViewer* viewer = help.helpViewer();
        QVERIFY(viewer);
        QTest::mouseClick(child<QPushButton>(*viewer, "BtnSaveWebPage"), Qt::LeftButton);
        if (!installed) {
            // When the page is not installed, no file dialog is asked and the message gives the
            // page path in native separators. The target keeps its old contents.
            QCOMPARE(m_dialogs->fileDialogs().size(), 0);
            QCOMPARE(m_dialogs->messages().size(), 1);
            QCOMPARE(m_dialogs->messages().first().text,
                     QStringLiteral("The web page is not installed with this copy of Zelmarin (%1).")
                         .arg(QDir::toNativeSeparators(page)));
            QCOMPARE(readFile(target), QByteArray("kept"));
            return;
        }
        QCOMPARE(m_dialogs->fileDialogs().size(), 1);
        const Dialogs::FileRequest asked = m_dialogs->fileDialogs().first().request;
        QCOMPARE(asked.title, QStringLiteral("Save Web Page"));
        QCOMPARE(asked.initialName, QStringLiteral("zelmarin-web.html"));
        // Overwrite confirmation is requested, so the user is asked before an existing file is
        // replaced.
        QVERIFY(asked.confirmOverwrite);
        if (targetWritable) {
            QVERIFY(m_dialogs->messages().isEmpty());
            QCOMPARE(readFile(target), pageBytes);
        } else {
            QCOMPARE(m_dialogs->messages().size(), 1);
            QVERIFY2(m_dialogs->messages().first().text.startsWith(
                         QStringLiteral("Cannot write the file \"%1\": ").arg(QDir::toNativeSeparators(target))),
                     qPrintable(m_dialogs->messages().first().text));
            // A failed copy leaves no file behind at the target.
            QVERIFY(!QFileInfo::exists(target));
        }
    }

    void theGuideIsNotCoveredByTheHelpWindow()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString guide = dir.filePath(QStringLiteral("zelmarin.html"));
        QVERIFY(writeFile(guide, kFirstPage));
        TFHelp help;
        help.setHelpFileCandidates({guide});
        help.showQuickStart();
        // The test waits for the window to be exposed so its frame geometry is real before the
        // viewer is placed against it.
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        QTest::mouseClick(child<QPushButton>(help, "BitBtn1"), Qt::LeftButton);
        THelpViewer* viewer = help.helpViewer();
        QVERIFY(viewer && viewer->isVisible());
        // Beside the help window where the screen has room, else the help window makes way.
        QVERIFY(!help.isVisible() || !viewer->frameGeometry().intersects(help.frameGeometry()));
        // The viewer's frame must lie inside the screen's available area unless the help window
        // was hidden to make way.
        QVERIFY(help.screen()->availableGeometry().contains(viewer->frameGeometry()) || !help.isVisible());
    }

    void escapeCloses_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("help window") << "help";
        QTest::newRow("guide") << "guide";
    }

    void escapeCloses()
    {
        QFETCH(QString, window);
        TFHelp help;
        help.showQuickStart();
        QWidget* shown = &help;
        QWidget* focus = child<QPlainTextEdit>(help, "Memo2");
        if (window == QLatin1String("guide")) {
            // Calling `BitBtn1Click` directly acts like pressing "More Help..." and uses the
            // default candidates, so it needs the shipped guide.
            help.BitBtn1Click();
            QVERIFY(help.helpViewer());
            shown = help.helpViewer();
            focus = child<QTextBrowser>(*shown, "Browser");
        }
        QVERIFY(shown->isVisible());
        // Escape goes to the widget that would have focus, and the window holding it must hide.
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY(!shown->isVisible());
    }

    void everyControlIsNamed_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("help window") << "help";
        QTest::newRow("guide") << "guide";
        QTest::newRow("properties") << "properties";
    }

    void everyControlIsNamed()
    {
        QFETCH(QString, window);
        TFHelp help;
        help.showQuickStart();
        QWidget* shown = &help;
        // The properties window is built in every row but shown only in its own row.
        TFProperties properties;
        if (window == QLatin1String("guide")) {
            help.BitBtn1Click();
            shown = help.helpViewer();
        } else if (window == QLatin1String("properties")) {
            properties.show();
            shown = &properties;
        }
        QVERIFY(shown && shown->isVisible());
        // The accessible tree is queried from the shown window down.
        const QStringList unnamed = unnamedControls(QAccessible::queryAccessibleInterface(shown));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }

    void theGuideIsAWindowOfText()
    {
        TFHelp help;
        help.BitBtn1Click();
        QVERIFY(help.helpViewer());
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(help.helpViewer());
        QCOMPARE(window->role(), QAccessible::Window);
        QAccessibleInterface* page = QAccessible::queryAccessibleInterface(child<QTextBrowser>(*help.helpViewer(), "Browser"));
        // The EditableText role with the read-only state lets screen readers move through the page
        // as text.
        QCOMPARE(page->role(), QAccessible::EditableText);
        QVERIFY(page->state().readOnly);
        // Read as text, piece by piece, not as one long name.
        QAccessibleTextInterface* text = page->textInterface();
        QVERIFY(text);
        QVERIFY(text->characterCount() > 1000);
        // The page must start with its heading, and asking for the full range must return exactly
        // `characterCount()` chars.
        QCOMPARE(text->text(0, 13), QStringLiteral("Zelmarin Help"));
        QCOMPARE(text->text(0, text->characterCount()).size(), text->characterCount());
    }

    // The guide opens at a size that shows a page of text: beside the help window moved to the
    // corner of a 1024 x 768 screen, and on its own.
    void theGuideShowsAPage()
    {
        TFHelp help;
        help.BitBtn1Click();
        THelpViewer* viewer = help.helpViewer();
        QVERIFY(viewer);
        const std::optional<QRect> beside =
            THelpViewer::placeBeside(QRect(0, 0, 404, 257), viewer->frameSize(), QRect(0, 0, 1024, 768));
        QVERIFY(beside);
        for (const QSize frame : {viewer->frameSize(), beside->size()}) {
            // The frame is tried at both the opening size and the placed size.
            viewer->placeFrame(QRect(QPoint(0, 0), frame));
            auto* page = child<QTextBrowser>(*viewer, "Browser");
            // Lines are viewport height divided by line spacing: 500 pixels at 18 per line gives
            // 27, which is enough, while 25 is the least allowed.
            const int lines = page->viewport()->height() / QFontMetrics(page->document()->defaultFont()).lineSpacing();
            QVERIFY2(lines >= 25, qPrintable(QStringLiteral("%1 lines at %2 x %3").arg(lines).arg(frame.width()).arg(frame.height())));
        }
    }

    void theGuideKeepsItsSize()
    {
        const QString guide = shippedGuide();
        QSize opened;
        {
            THelpViewer viewer;
            viewer.openHelpFile(guide);
            opened = viewer.size();
            viewer.resize(opened + QSize(57, 33));
            viewer.close();
        }
        THelpViewer again;
        again.openHelpFile(guide);
        QCOMPARE(again.size(), opened + QSize(57, 33));
    }

    void guidePlacement_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("keepClear");
        QTest::addColumn<bool>("fits");
        // The help frame is 404 x 257. With the help window in the corner of a 1280-wide area, 876
        // pixels are free on the right. Centred there, every free side (438, 438, 321, 322) is too
        // small.
        const QSize help(404, 257);
        QTest::newRow("wide screen, help centred") << QRect(0, 0, 1920, 1080)
                                                   << QRect(QPoint(758, 411), help) << true;
        QTest::newRow("help in the corner") << QRect(0, 0, 1280, 900) << QRect(QPoint(0, 0), help) << true;
        QTest::newRow("help centred, no side wide enough") << QRect(0, 0, 1280, 900)
                                                           << QRect(QPoint(438, 321), help) << false;
        QTest::newRow("small screen") << QRect(0, 0, 800, 600) << QRect(QPoint(0, 0), help) << false;
        QTest::newRow("panel at the top") << QRect(0, 30, 1920, 1050) << QRect(QPoint(1500, 800), help) << true;
    }

    void guidePlacement()
    {
        QFETCH(QRect, area);
        QFETCH(QRect, keepClear);
        QFETCH(bool, fits);
        const QSize wanted(652, 560);
        const std::optional<QRect> placed = THelpViewer::placeBeside(keepClear, wanted, area);
        QCOMPARE(placed.has_value(), fits);
        if (placed) {
            QVERIFY(area.contains(*placed));
            QVERIFY(!placed->intersects(keepClear));
            // A placement may be narrower than wanted, down to 600, but it must keep the full 560
            // height.
            QVERIFY(placed->width() >= 600 && placed->height() >= 560);
        }
    }

    void webLinksGoToTheDesktop()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString guide = dir.filePath(QStringLiteral("zelmarin.html"));
        QVERIFY(writeFile(guide, kFirstPage));
        THelpViewer viewer;
        viewer.openHelpFile(guide);
        const QUrl web(QStringLiteral("https://example.org/x"));
        // An outside link goes to the desktop through the backend, and the viewer stays on its
        // page.
        emit child<QTextBrowser>(viewer, "Browser")->anchorClicked(web);
        QCOMPARE(m_dialogs->openedUrls(), QList<QUrl>{web});
        QCOMPARE(viewer.pageTitle(), QStringLiteral("Guide Start"));
    }

    // The build puts the guide beside the executable, where "More Help..." looks first.
    void theShippedGuideIsFoundBesideTheExecutable()
    {
        // The first default candidate must be the guide beside this executable.
        QCOMPARE(TFHelp::defaultHelpFileCandidates().value(0), shippedGuide());
        QVERIFY2(QFileInfo(shippedGuide()).isFile(), qPrintable(shippedGuide()));
        TFHelp help;
        QCOMPARE(help.helpFilePath(), shippedGuide());
        help.BitBtn1Click();
        QVERIFY(help.helpViewer());
        QCOMPARE(help.helpViewer()->pageTitle(), QStringLiteral("Zelmarin Help"));
    }

    void theGuideCoversEveryCommand_data()
    {
        QTest::addColumn<QString>("topic");
        // Each topic must appear in the shipped guide's plain text; one row is made per topic.
        for (const char* topic :
             {"Encrypt Window", "Decrypt Window", "Encrypt to Clipboard", "Decrypt from Clipboard", "Encrypt to File",
              "Decrypt File", "Confirm passwords", "Passwords do not match!", "Attach files", "Open", "Save...",
              "Properties", "Clear all files", "Copy selected file to clipboard", "Paste files from clipboard",
              "Print the text area", "Select all", "Undo", "Delete", "Toggle Show", "Exit", "zelmarin-cli",
              "--password-file", "ZELMARIN_PASSWORD", ".zlm", "START CUT/COPY HERE", "END CUT/COPY HERE", "0x01",
              "0x02", "Seven random filler bytes", "21 bytes", "XDG_RUNTIME_DIR"})
            QTest::newRow(topic) << QString::fromUtf8(topic);
    }

    void theGuideCoversEveryCommand()
    {
        QFETCH(QString, topic);
        QTextBrowser browser;
        // `setSource` loads the file, and `toPlainText` drops the markup, so tags cannot split a
        // topic.
        browser.setSource(QUrl::fromLocalFile(shippedGuide()));
        QVERIFY2(browser.toPlainText().contains(topic), qPrintable(topic));
    }

    void theGuidesLinksAllLead()
    {
        QFile file(shippedGuide());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        QSet<QString> anchors;
        // This collects every `name="..."` anchor. Each `href="#..."` must name one, and there
        // must be at least one such link.
        for (const auto& match : QRegularExpression(QStringLiteral("name=\"([^\"]+)\"")).globalMatch(html))
            anchors.insert(match.captured(1));
        int links = 0;
        for (const auto& match : QRegularExpression(QStringLiteral("href=\"#([^\"]+)\"")).globalMatch(html)) {
            ++links;
            QVERIFY2(anchors.contains(match.captured(1)), qPrintable(match.captured(1)));
        }
        QVERIFY(links > 0);
    }

private:
    ScriptedDialogs* m_dialogs = nullptr;
    // This folder holds the redirected settings and lives as long as the test object.
    QTemporaryDir m_settings;
};

int runFHelpTests(int argc, char** argv)
{
    // `main()` calls this; the result is `qExec`'s count of failures.
    TestFHelp test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestFHelp.moc"
