// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as it starts: its controls, the setting, the resize rule and the close.
#include "fixture.h"

#include "app/Icons.h"

#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitterHandle>
#include <QStatusBar>
#include <QToolButton>

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

// Collects the objectName of each widget in the parent's layout, in layout order. Spacers and
// nested layouts have no widget, so they add nothing. A parent with no layout yields an empty list
// because the loop tests the layout before counting.
QStringList layoutOrder(const QWidget* parent)
{
    QStringList names;
    const QLayout* layout = parent->layout();
    for (int i = 0; layout && i < layout->count(); ++i) {
        if (const QWidget* widget = layout->itemAt(i)->widget())
            names << widget->objectName();
    }
    return names;
}

// Captions of a menu in order, a separator as "-", each with the action's objectName.
QStringList menuItems(const QMenu* menu)
{
    QStringList items;
    for (const QAction* action : menu->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->objectName() + QLatin1Char('=') + action->text());
    return items;
}

// Draws the icon into an image at the given size, so that the tests compare drawn pixels rather
// than icon objects.
QImage pictureOf(const QIcon& icon, const QSize& size) { return icon.pixmap(size).toImage(); }

} // namespace

// Each test builds its own window from a fresh AppFixture, made in init and dropped in cleanup.
// Settings and files written by one test therefore never reach the next.
class TestFormMain : public QObject {
    Q_OBJECT

private slots:
    // init and cleanup run around every test function and around every data row, so each row also
    // starts from a new fixture.
    void init() { m_fx = std::make_unique<AppFixture>(); }
    void cleanup() { m_fx.reset(); }

    void startState()
    {
        const auto window = m_fx->makeWindow();
        QCOMPARE(window->windowTitle(), QStringLiteral("Zelmarin"));
        QCOMPARE(window->size(), QSize(511, 454));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The window must sit centred on the primary screen's available area. Manhattan distance
        // allows up to 2 pixels across both axes, which covers rounding when an odd size such as
        // 511 is halved.
        QVERIFY((window->geometry().center() - screen.center()).manhattanLength() <= 2);

        QVERIFY(window->windowShown());
        QVERIFY(!window->pwdChanged());
        QVERIFY(!window->filesActive());
        QVERIFY(window->workDir().isEmpty());
        QCOMPARE(window->attachmentCount(), 0);
        QVERIFY(window->fileNames().isEmpty());

        // With no file attached, the files panel and its splitter handle stay hidden, which
        // matches the zero attachment count above.
        QVERIFY(control<QWidget>(*window, "PFiles")->isHidden());
        QVERIFY(control<QSplitterHandle>(*window, "SplitFiles")->isHidden());
        QVERIFY(control<QStatusBar>(*window, "StatusBar1"));
        // Panel 0 shows the file count. Panel 1 shows the build's ZELMARIN_VERSION string after a
        // "v".
        QCOMPARE(window->statusText(0), QStringLiteral("0 Files"));
        QCOMPARE(window->statusText(1), QStringLiteral("v" ZELMARIN_VERSION));
        QCOMPARE(control<QLabel>(*window, "StatusPanel0")->width(), 100);
        QCOMPARE(control<QLabel>(*window, "StatusPanel1")->width(), 50);

        // Nothing is made in the temporary folder until a file needs it.
        QVERIFY(m_fx->tempEntries().isEmpty());
    }

    // Each row gives a command button's name, the index passed to Icons::toolbarPicture and its
    // tooltip. The indices do not follow button order: 4 is unused, and the last button uses 5
    // after 7.
    void commandToolbar_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("picture");
        QTest::addColumn<QString>("hint");
        QTest::newRow("Button1") << "Button1" << 0 << "Encrypt the text in the window using the entered password";
        QTest::newRow("Button2") << "Button2" << 1 << "Decrypt the text in the window using the entered password";
        QTest::newRow("ToolButton18") << "ToolButton18" << 2
                                      << "Encrypt window using the entered password and place result on clipboard";
        QTest::newRow("ToolButton20")
            << "ToolButton20" << 3
            << "Decrypt the contents of the clipboard using the entered password and place result in window";
        QTest::newRow("ToolButton2") << "ToolButton2" << 6 << "Encrypt all using the entered password and save result to file";
        QTest::newRow("ToolButton3") << "ToolButton3" << 7 << "Decrypt a file and display the text and attachments contained";
        QTest::newRow("ToolButton1") << "ToolButton1" << 5 << "Brief instructions and contact details";
    }

    // The button's icon and the indexed toolbar picture are both drawn at 55x66 and compared pixel
    // by pixel, so a wrong index fails. The null check comes first so that two empty images cannot
    // pass as equal.
    void commandToolbar()
    {
        QFETCH(QString, name);
        QFETCH(int, picture);
        QFETCH(QString, hint);
        const auto window = m_fx->makeWindow();
        const auto* button = window->findChild<QToolButton*>(name);
        QVERIFY(button);
        QCOMPARE(button->toolTip(), hint);
        // A 62x77 button around a 55x66 icon leaves 7 pixels of width and 11 of height for the
        // frame.
        QCOMPARE(button->size(), QSize(62, 77));
        QCOMPARE(button->iconSize(), QSize(55, 66));
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        const QImage shown = pictureOf(button->icon(), QSize(55, 66));
        QVERIFY(!shown.isNull());
        QCOMPARE(shown, pictureOf(Icons::icon(Icons::toolbarPicture(picture)), QSize(55, 66)));
    }

    void toolbarOrder()
    {
        const auto window = m_fx->makeWindow();
        const QWidget* bar = control<QWidget>(*window, "ToolBar2");
        QVERIFY(bar);
        // The command bar's seven buttons must appear in exactly this layout order.
        QCOMPARE(layoutOrder(bar), (QStringList{"Button1", "Button2", "ToolButton18", "ToolButton20", "ToolButton2",
                                                "ToolButton3", "ToolButton1"}));
        // The row of small tool buttons is not looked up by its own name; it is reached as the
        // parent of BtnNew.
        const QStringList tools = layoutOrder(control<QWidget>(*window, "BtnNew")->parentWidget());
        QCOMPARE(tools, (QStringList{"BtnNew", "OpenBtn", "SaveBtn", "PrintBtn", "SpeedButton2", "SpeedButton1",
                                     "SpeedButton3", "SpeedButton4", "SelAllBtn", "PwdMeter", "SpeedButton5"}));
        // The files panel holds the attachment list first and then the panel of file buttons.
        QCOMPARE(layoutOrder(control<QWidget>(*window, "PFiles")), (QStringList{"LVFiles", "PFileBtns"}));
    }

    void smallButtonHints_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint");
        QTest::newRow("BtnNew") << "BtnNew" << "Clear the text area";
        QTest::newRow("OpenBtn") << "OpenBtn" << "Open a text file";
        QTest::newRow("SaveBtn") << "SaveBtn" << "Save as a text file";
        QTest::newRow("PrintBtn") << "PrintBtn" << "Print the text area";
        QTest::newRow("SpeedButton2") << "SpeedButton2" << "Cut to clipboard";
        QTest::newRow("SpeedButton1") << "SpeedButton1" << "Copy to clipboard";
        QTest::newRow("SpeedButton3") << "SpeedButton3" << "Paste from clipboard";
        QTest::newRow("SpeedButton4") << "SpeedButton4" << "Undo last action";
        QTest::newRow("SelAllBtn") << "SelAllBtn" << "Select all in the text area";
        QTest::newRow("SpeedButton5") << "SpeedButton5" << "Attach files";
        QTest::newRow("SpeedButton8") << "SpeedButton8" << "Clear all files";
        QTest::newRow("BtnCopyFile") << "BtnCopyFile" << "Copy selected file to clipboard";
        QTest::newRow("BtnPasteFile") << "BtnPasteFile" << "Paste files from clipboard";
        QTest::newRow("GeneratePwdBtn") << "GeneratePwdBtn" << "Make a passphrase of random words";
        QTest::newRow("DoubleCheckBtn") << "DoubleCheckBtn" << "Confirm passwords";
    }

    void smallButtonHints()
    {
        QFETCH(QString, name);
        QFETCH(QString, hint);
        const auto window = m_fx->makeWindow();
        const auto* button = window->findChild<QToolButton*>(name);
        QVERIFY(button);
        QCOMPARE(button->toolTip(), hint);
        // Each small button must draw a non-empty picture at 16x16 as well as carry its tooltip.
        QVERIFY(!button->icon().pixmap(QSize(16, 16)).isNull());
    }

    void passwordRow()
    {
        const auto window = m_fx->makeWindow();
        const auto* password = control<QLineEdit>(*window, "EPassWord");
        QVERIFY(password);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        bool labelFound = false;
        // The label is found by scanning every label's text, so its object name plays no part in
        // this check.
        for (const QLabel* label : window->findChildren<QLabel*>())
            labelFound = labelFound || label->text() == QStringLiteral("Enter the password here:");
        QVERIFY(labelFound);
        auto* confirm = control<QToolButton>(*window, "DoubleCheckBtn");
        // The confirm button is a toggle and starts up in a fresh fixture. The first click puts it
        // down and the second brings it back up.
        QVERIFY(confirm->isCheckable());
        QCOMPARE(confirm->size(), QSize(21, 21));
        confirm->click();
        QVERIFY(confirm->isChecked());
        confirm->click();
        QVERIFY(!confirm->isChecked());
    }

    void textArea()
    {
        const auto window = m_fx->makeWindow();
        const auto* memo = control<QPlainTextEdit>(*window, "Memo1");
        QVERIFY(memo);
        const QFontInfo font(memo->font());
        // QFontInfo reports the font actually matched, so either Courier New or any fixed-pitch
        // replacement passes on systems without that family.
        QVERIFY(font.family() == QStringLiteral("Courier New") || font.fixedPitch());
        QCOMPARE(memo->font().pointSize(), 9);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        const QPalette palette = memo->palette();
        // Inactive highlight equals active highlight, so a selection keeps its colour when the
        // window loses focus.
        QCOMPARE(palette.color(QPalette::Inactive, QPalette::Highlight), palette.color(QPalette::Active, QPalette::Highlight));
        // CustomContextMenu makes the widget emit customContextMenuRequested instead of showing
        // Qt's default menu. The window's own menus are checked in contextMenus.
        QCOMPARE(memo->contextMenuPolicy(), Qt::CustomContextMenu);

        const auto* list = control<QListWidget>(*window, "LVFiles");
        QVERIFY(list);
        QCOMPARE(list->viewMode(), QListView::IconMode);
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!list->isSortingEnabled());
        QCOMPARE(list->contextMenuPolicy(), Qt::CustomContextMenu);
    }

    void contextMenus()
    {
        const auto window = m_fx->makeWindow();
        QCOMPARE(menuItems(control<QMenu>(*window, "PopupClipFuncs")),
                 (QStringList{"Undo1=Undo", "-", "Cut1=Cut", "Copy1=Copy", "Paste1=Paste", "Delete1=Delete", "-",
                              "SelectAll1=Select All"}));
        QCOMPARE(menuItems(control<QMenu>(*window, "PopupFile")),
                 (QStringList{"Open1=Open", "SaveAs1=Save...", "-", "Copy2=Copy", "Paste2=Paste", "Clear1=Clear", "-",
                              "Properties1=Properties"}));
    }

    // Columns: the stored value before start (an invalid QVariant means no key), whether the
    // button starts down, the stored string after start, whether the test clicks the button, and
    // the stored string after close. For example, 2 starts down, stays "2" at start and becomes
    // "1" on close. 256 starts up but 257 starts down, so the value is not read as plain zero
    // versus nonzero.
    void setting_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("down");
        QTest::addColumn<QString>("afterStart");
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<QString>("afterClose");
        // A missing key is written as "0" at start, so a value exists before the first close.
        QTest::newRow("missing") << QVariant() << false << "0" << false << "0";
        QTest::newRow("0") << QVariant(0) << false << "0" << false << "0";
        QTest::newRow("1") << QVariant(1) << true << "1" << false << "1";
        QTest::newRow("2") << QVariant(2) << true << "2" << false << "1";
        QTest::newRow("256") << QVariant(256) << false << "256" << false << "0";
        QTest::newRow("257") << QVariant(257) << true << "257" << false << "1";
        // A value that is not a number is replaced by "0" at start.
        QTest::newRow("not a number") << QVariant(QStringLiteral("yes")) << false << "0" << false << "0";
        QTest::newRow("missing, switched on") << QVariant() << false << "0" << true << "1";
        QTest::newRow("1, switched off") << QVariant(1) << true << "1" << true << "0";
    }

    void setting()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, down);
        QFETCH(QString, afterStart);
        QFETCH(bool, toggle);
        QFETCH(QString, afterClose);
        // The "missing" rows leave the key absent rather than storing an empty value. sync()
        // flushes the value before the window reads it.
        if (stored.isValid()) {
            const auto settings = m_fx->settings();
            settings->setValue(QStringLiteral("ConfirmPassword"), stored);
            settings->sync();
        }
        // The value is reread through the fixture on each call, so it shows what is stored at that
        // moment.
        const auto storedValue = [this] { return m_fx->settings()->value(QStringLiteral("ConfirmPassword")).toString(); };

        auto window = m_fx->makeWindow();
        auto* confirm = control<QToolButton>(*window, "DoubleCheckBtn");
        QCOMPARE(confirm->isChecked(), down);
        QCOMPARE(storedValue(), afterStart);
        if (toggle)
            confirm->click();
        // close() returns true only when the close is accepted. The value that the close writes is
        // checked after it.
        QVERIFY(window->close());
        QCOMPARE(storedValue(), afterClose);

        // The next start shows what the close stored.
        window = m_fx->makeWindow();
        // Reassigning window destroys the first one. The new window must start with the button
        // state that the close stored.
        QCOMPARE(control<QToolButton>(*window, "DoubleCheckBtn")->isChecked(), afterClose == QLatin1String("1"));
    }

    // With no user value, a numeric machine value sets the button and nothing is written for the
    // user, so the user value stays "". A non-numeric machine value counts as none, and the user
    // value becomes "0" at start.
    void machineWideSetting_data()
    {
        QTest::addColumn<QVariant>("machine");
        QTest::addColumn<QVariant>("user");
        QTest::addColumn<bool>("down");
        QTest::addColumn<QString>("userAfterStart");
        QTest::newRow("machine 1, user missing") << QVariant(1) << QVariant() << true << "";
        QTest::newRow("machine 1, user 0") << QVariant(1) << QVariant(0) << false << "0";
        QTest::newRow("machine 0, user 1") << QVariant(0) << QVariant(1) << true << "1";
        QTest::newRow("machine not a number") << QVariant(QStringLiteral("yes")) << QVariant() << false << "0";
    }

    // An administrator's machine-wide value counts until the user has one; the program writes
    // only the user's, which a standard user may write.
    void machineWideSetting()
    {
        QFETCH(QVariant, machine);
        QFETCH(QVariant, user);
        QFETCH(bool, down);
        QFETCH(QString, userAfterStart);
        const auto machineStore = m_fx->machineSettings();
        machineStore->setValue(QStringLiteral("ConfirmPassword"), machine);
        machineStore->sync();
        if (user.isValid()) {
            const auto userStore = m_fx->settings();
            userStore->setValue(QStringLiteral("ConfirmPassword"), user);
            userStore->sync();
        }
        const auto userValue = [this] { return m_fx->settings()->value(QStringLiteral("ConfirmPassword")).toString(); };

        const auto window = m_fx->makeWindow();
        QCOMPARE(control<QToolButton>(*window, "DoubleCheckBtn")->isChecked(), down);
        QCOMPARE(userValue(), userAfterStart);
        control<QToolButton>(*window, "DoubleCheckBtn")->click();
        QVERIFY(window->close());
        // The click flips the button, so the user's stored value ends as the opposite of the start
        // state. The next line shows that the machine store still holds what the test put there.
        QCOMPARE(userValue(), down ? QStringLiteral("0") : QStringLiteral("1"));
        QCOMPARE(m_fx->machineSettings()->value(QStringLiteral("ConfirmPassword")).toString(), machine.toString());
    }

    // The fixture's setting store is broken first. Start, attach, toggle and close must all still
    // go through with no message shown. The temporary folder must be empty after close even though
    // a file was attached.
    void unusableSettingStoreNeverBlocks()
    {
        m_fx->breakSettings();
        const auto window = m_fx->makeWindow();
        QVERIFY(!control<QToolButton>(*window, "DoubleCheckBtn")->isChecked());
        // AddFiles returns how many files were added: one here.
        QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("note.txt"), 10)}), 1);
        control<QToolButton>(*window, "DoubleCheckBtn")->click();
        QVERIFY(window->close());
        QVERIFY(m_fx->tempEntries().isEmpty());
        QVERIFY(m_fx->dialogs().messages().isEmpty());
    }

    // The logo moves from the left edge to the right edge between 510 and 511, the window's
    // starting width.
    void resizeRule_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("logoRight");
        QTest::newRow("510") << 510 << false;
        QTest::newRow("511") << 511 << true;
        QTest::newRow("480") << 480 << false;
        QTest::newRow("800") << 800 << true;
    }

    void resizeRule()
    {
        QFETCH(int, width);
        QFETCH(bool, logoRight);
        const auto window = m_fx->makeWindow();
        window->show();
        // The window must be exposed before resize goes through the window system. The QTRY checks
        // then wait for the layouts to follow.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->resize(width, 454);
        QTRY_COMPARE(window->width(), width);
        const auto* password = control<QLineEdit>(*window, "EPassWord");
        // The password box keeps 165 pixels less than the window: 346 wide at 511, 635 at 800.
        QTRY_COMPARE(password->width(), width - 165);
        const QWidget* logo = control<QWidget>(*window, "Image1");
        const QWidget* panel = logo->parentWidget();
        QCOMPARE(logo->size(), QSize(64, 80));
        if (logoRight)
            QTRY_COMPARE(logo->geometry().right(), panel->width() - 1);
        else
            QTRY_COMPARE(logo->x(), 0);
        // The label beside the password box is never cut short.
        const auto* label = control<QLabel>(*window, "PasswordLabel");
        // The label text's drawn width must fit its contents rectangle at every tested width,
        // including the narrowest, 480.
        QTRY_VERIFY(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->contentsRect().width());
        QCOMPARE(label->text(), QStringLiteral("Enter the password here:"));
    }

private:
    // Owned per test: created in init and reset in cleanup.
    std::unique_ptr<AppFixture> m_fx;
};

ZELMARIN_TEST_MAIN(TestFormMain)
#include "test_formmain.moc"
