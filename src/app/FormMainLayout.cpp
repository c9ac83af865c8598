// SPDX-License-Identifier: GPL-3.0-or-later
// The controls of the main window, top to bottom: command toolbar and logo, password row,
// text-tool row, text area over the (hidden) attachment panel, status bar; then the context
// menus and the file dialogs.
#include "app/FormMain.h"

#include "app/CheckPwdForm.h"
#include "app/CommandGuard.h"
#include "app/CommandKeys.h"
#include "app/FHelp.h"
#include "app/FProperties.h"
#include "app/Icons.h"
#include "app/SvgPicture.h"
#include "components/PasswordMeter.h"
#include "components/PasswordStars.h"
#include "components/TextArea.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zelmarin {

namespace {

constexpr int kUpperBandHeight = 82;
constexpr int kPasswordRowHeight = 29;
constexpr int kTextToolRowHeight = 26;
constexpr int kToolBarWidth = 436;
constexpr QSize kCommandButtonSize(62, 77);
constexpr QSize kCommandPictureSize(55, 66);
constexpr QSize kLogoSize(64, 80);
constexpr QSize kSmallButtonSize(23, 22);
constexpr QSize kGlyphSize(16, 16);
constexpr int kToolGap = 8;
constexpr int kFileButtonsWidth = 29;
constexpr int kSummaryPanelWidth = 100;
constexpr int kVersionPanelWidth = 50;

QWidget* makeRow(QWidget* parent, int height)
{
    auto* row = new QWidget(parent);
    row->setFixedHeight(height);
    return row;
}

QFont memoFont()
{
    const QString preferred = QStringLiteral("Courier New");
    if (QFontDatabase::hasFamily(preferred))
        return QFont(preferred, 9);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(9);
    fixed.setStyleHint(QFont::TypeWriter);
    // The system's fixed font may name a face that is not installed (on Windows it is Courier New
    // itself); then any fixed-pitch face beats a proportional stand-in.
    if (!QFontInfo(fixed).fixedPitch()) {
        const QStringList families = QFontDatabase::families();
        const auto found = std::find_if(families.begin(), families.end(),
                                        [](const QString& family) { return QFontDatabase::isFixedPitch(family); });
        if (found != families.end())
            fixed.setFamily(*found);
    }
    return fixed;
}

// A one-line label that takes a smaller size of its font rather than lose the end of its text,
// for a row whose other parts have fixed widths.
class FittingLabel : public QLabel {
public:
    FittingLabel(const QString& text, QWidget* parent)
        : QLabel(text, parent)
    {
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        QFont fitted = parentWidget()->font();
        const qreal smallest = 6.0;
        while (fitted.pointSizeF() > smallest && QFontMetrics(fitted).horizontalAdvance(text()) > contentsRect().width())
            fitted.setPointSizeF(fitted.pointSizeF() - 0.5);
        if (fitted != font())
            setFont(fitted);
    }
};

QAction* addMenuItem(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

QToolButton* TFormMain::makeToolButton(QWidget* parent, const ToolButtonInfo& info, const QString& icon)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(info.name));
    button->setToolTip(info.hint);
    button->setIcon(Icons::icon(icon));
    button->setAutoRaise(true);
    // The picture is all a sighted user gets; a screen reader gets the command and its hint.
    button->setAccessibleName(info.command);
    button->setAccessibleDescription(info.hint);
    if (!info.keys.isEmpty())
        button->setShortcut(info.keys);
    // A click never takes the focus from the text or the list (Copy depends on which of them
    // had it last); the keyboard can still reach every button with Tab.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

void TFormMain::createCommandBar(QWidget* strip)
{
    QWidget* band = makeRow(strip, kUpperBandHeight);
    auto* bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(0, 0, 0, 0);
    bandLayout->setSpacing(0);

    ToolBar2 = new QWidget(band);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setFixedWidth(kToolBarWidth);
    auto* barLayout = new QHBoxLayout(ToolBar2);
    barLayout->setContentsMargins(1, 2, 1, 3);
    barLayout->setSpacing(0);

    const auto command = [this](const ToolButtonInfo& info, int picture) {
        QToolButton* button = makeToolButton(ToolBar2, info, Icons::toolbarPicture(picture));
        button->setFixedSize(kCommandButtonSize);
        button->setIconSize(kCommandPictureSize);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        ToolBar2->layout()->addWidget(button);
        return button;
    };
    Button1 = command({"Button1", QStringLiteral("Encrypt Window"),
                       QStringLiteral("Encrypt the text in the window using the entered password"), Keys::encryptWindow()},
                      0);
    Button2 = command({"Button2", QStringLiteral("Decrypt Window"),
                       QStringLiteral("Decrypt the text in the window using the entered password"), Keys::decryptWindow()},
                      1);
    ToolButton18 = command({"ToolButton18", QStringLiteral("Encrypt to Clipboard"),
                            QStringLiteral("Encrypt window using the entered password and place result on clipboard"),
                            Keys::encryptToClipboard()},
                           2);
    ToolButton20 = command(
        {"ToolButton20", QStringLiteral("Decrypt from Clipboard"),
         QStringLiteral("Decrypt the contents of the clipboard using the entered password and place result in window"),
         Keys::decryptFromClipboard()},
        3);
    ToolButton2 = command({"ToolButton2", QStringLiteral("Encrypt to File"),
                           QStringLiteral("Encrypt all using the entered password and save result to file"),
                           Keys::encryptToFile()},
                          6);
    ToolButton3 = command({"ToolButton3", QStringLiteral("Decrypt File"),
                           QStringLiteral("Decrypt a file and display the text and attachments contained"),
                           Keys::decryptFile()},
                          7);
    ToolButton1 = command({"ToolButton1", QStringLiteral("Help"), QStringLiteral("Brief instructions and contact details"),
                           Keys::help()},
                          5);
    barLayout->addStretch();
    bandLayout->addWidget(ToolBar2);

    m_logoPanel = new QWidget(band);
    m_logoPanel->setObjectName(QStringLiteral("LogoPanel"));
    m_logoPanel->setAutoFillBackground(true);
    QPalette black = m_logoPanel->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_logoPanel->setPalette(black);
    // The panel gives way when the window is narrow; the toolbar never does.
    m_logoPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_logoLayout = new QHBoxLayout(m_logoPanel);
    m_logoLayout->setContentsMargins(0, 1, 0, 1);
    Image1 = new SvgPicture(Icons::path(QStringLiteral("logo")), kLogoSize, m_logoPanel);
    Image1->setObjectName(QStringLiteral("Image1"));
    m_logoLayout->addWidget(Image1, 0, Qt::AlignRight | Qt::AlignVCenter);
    bandLayout->addWidget(m_logoPanel, 1);

    strip->layout()->addWidget(band);
}

void TFormMain::createPasswordRow(QWidget* strip)
{
    QWidget* row = makeRow(strip, kPasswordRowHeight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 2, 2);
    layout->setSpacing(4);

    auto* label = new FittingLabel(QStringLiteral("Enter the password here:"), row);
    label->setObjectName(QStringLiteral("PasswordLabel"));
    // The password box's width follows the window; the label is what gives way.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(label, 1);

    EPassWord = new QLineEdit(row);
    EPassWord->setObjectName(QStringLiteral("EPassWord"));
    EPassWord->setEchoMode(QLineEdit::Password);
    showPasswordAsStars(EPassWord);
    label->setBuddy(EPassWord);
    layout->addWidget(EPassWord);

    DoubleCheckBtn = makeToolButton(
        row, {"DoubleCheckBtn", QStringLiteral("Confirm passwords"), QStringLiteral("Confirm passwords"), {}},
        QStringLiteral("confirm"));
    DoubleCheckBtn->setCheckable(true);
    DoubleCheckBtn->setAutoRaise(false);
    DoubleCheckBtn->setFixedSize(21, 21);
    DoubleCheckBtn->setIconSize(kGlyphSize);
    layout->addWidget(DoubleCheckBtn);

    GeneratePwdBtn = makeToolButton(row,
                                    {"GeneratePwdBtn", QStringLiteral("Generate Passphrase"),
                                     QStringLiteral("Make a passphrase of random words"), {}},
                                    QStringLiteral("passphrase"));
    GeneratePwdBtn->setAutoRaise(false);
    GeneratePwdBtn->setFixedSize(21, 21);
    GeneratePwdBtn->setIconSize(kGlyphSize);
    layout->addWidget(GeneratePwdBtn);

    strip->layout()->addWidget(row);
}

void TFormMain::createTextTools(QWidget* strip)
{
    QWidget* row = makeRow(strip, kTextToolRowHeight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(0);

    const auto tool = [this, row, layout](const ToolButtonInfo& info, const char* icon) {
        QToolButton* button = makeToolButton(row, info, QLatin1String(icon));
        button->setFixedSize(kSmallButtonSize);
        button->setIconSize(kGlyphSize);
        layout->addWidget(button);
        return button;
    };
    // The text area's own editing keys (Ctrl+X, C, V, Z, A) stay the text area's.
    BtnNew = tool({"BtnNew", QStringLiteral("Clear"), QStringLiteral("Clear the text area"), Keys::clearText()}, "new");
    OpenBtn = tool({"OpenBtn", QStringLiteral("Open"), QStringLiteral("Open a text file"), Keys::openText()}, "open");
    SaveBtn = tool({"SaveBtn", QStringLiteral("Save"), QStringLiteral("Save as a text file"), Keys::saveText()}, "save");
    PrintBtn = tool({"PrintBtn", QStringLiteral("Print"), QStringLiteral("Print the text area"), Keys::printText()}, "print");
    layout->addSpacing(kToolGap);
    SpeedButton2 = tool({"SpeedButton2", QStringLiteral("Cut"), QStringLiteral("Cut to clipboard"), {}}, "cut");
    SpeedButton1 = tool({"SpeedButton1", QStringLiteral("Copy"), QStringLiteral("Copy to clipboard"), {}}, "copy");
    SpeedButton3 = tool({"SpeedButton3", QStringLiteral("Paste"), QStringLiteral("Paste from clipboard"), {}}, "paste");
    layout->addSpacing(kToolGap);
    SpeedButton4 = tool({"SpeedButton4", QStringLiteral("Undo"), QStringLiteral("Undo last action"), {}}, "undo");
    SelAllBtn = tool({"SelAllBtn", QStringLiteral("Select All"), QStringLiteral("Select all in the text area"), {}},
                     "select-all");
    layout->addSpacing(kToolGap);
    PwdMeter = new TPasswordMeter(row);
    layout->addWidget(PwdMeter, 1);
    layout->addSpacing(kToolGap);
    SpeedButton5 =
        tool({"SpeedButton5", QStringLiteral("Attach Files"), QStringLiteral("Attach files"), Keys::attachFiles()}, "attach");

    strip->layout()->addWidget(row);
}

void TFormMain::createWorkArea(QWidget* central)
{
    m_workArea = new QSplitter(Qt::Vertical, central);
    m_workArea->setObjectName(QStringLiteral("WorkArea"));
    m_workArea->setHandleWidth(3);
    m_workArea->setChildrenCollapsible(false);

    auto* textArea = new TTextArea(m_workArea);
    textArea->setInsertHandler(
        [this](const QMimeData& source) { runGuarded(this, [this, &source] { insertPastedText(source); }); });
    Memo1 = textArea;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(memoFont());
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setMinimumHeight(5);
    // Tab goes on to the attachment list and the buttons, as everywhere else in the window; a
    // tab character still comes with a paste.
    Memo1->setTabChangesFocus(true);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    Memo1->setAccessibleName(QStringLiteral("Message"));
    Memo1->setAccessibleDescription(
        QStringLiteral("The text to encrypt, or the encrypted message to decrypt; the result of a command"));
    // The selection stays as visible as it is with the focus, so that the user sees what
    // Copy will take while working in the attachment list.
    QPalette palette = Memo1->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    Memo1->setPalette(palette);
    m_workArea->addWidget(Memo1);

    PFiles = new QWidget(m_workArea);
    PFiles->setObjectName(QStringLiteral("PFiles"));
    PFiles->setMinimumHeight(5);
    auto* filesLayout = new QHBoxLayout(PFiles);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    filesLayout->setSpacing(0);

    LVFiles = new QListWidget(PFiles);
    LVFiles->setObjectName(QStringLiteral("LVFiles"));
    LVFiles->setViewMode(QListView::IconMode);
    LVFiles->setIconSize(QSize(32, 32));
    LVFiles->setMovement(QListView::Static);
    LVFiles->setResizeMode(QListView::Adjust);
    LVFiles->setFlow(QListView::LeftToRight);
    LVFiles->setWrapping(true);
    LVFiles->setWordWrap(true);
    LVFiles->setSpacing(4);
    LVFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    LVFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LVFiles->setSortingEnabled(false);
    LVFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    LVFiles->setAccessibleName(QStringLiteral("Attachments"));
    LVFiles->setAccessibleDescription(QStringLiteral("The files that go with the message"));
    filesLayout->addWidget(LVFiles, 1);

    PFileBtns = new QWidget(PFiles);
    PFileBtns->setObjectName(QStringLiteral("PFileBtns"));
    PFileBtns->setFixedWidth(kFileButtonsWidth);
    const auto fileTool = [this](const ToolButtonInfo& info, const char* icon, int top) {
        QToolButton* button = makeToolButton(PFileBtns, info, QLatin1String(icon));
        button->setIconSize(kGlyphSize);
        button->setGeometry(QRect(QPoint(4, top), kSmallButtonSize));
        return button;
    };
    SpeedButton8 =
        fileTool({"SpeedButton8", QStringLiteral("Clear All Files"), QStringLiteral("Clear all files"), {}}, "clear-files", 1);
    BtnCopyFile = fileTool(
        {"BtnCopyFile", QStringLiteral("Copy File"), QStringLiteral("Copy selected file to clipboard"), {}}, "copy-file", 23);
    BtnPasteFile = fileTool(
        {"BtnPasteFile", QStringLiteral("Paste Files"), QStringLiteral("Paste files from clipboard"), {}}, "paste-file", 45);
    filesLayout->addWidget(PFileBtns);
    m_workArea->addWidget(PFiles);

    m_workArea->setStretchFactor(0, 1);
    m_workArea->setStretchFactor(1, 0);
    SplitFiles = m_workArea->handle(1);
    SplitFiles->setObjectName(QStringLiteral("SplitFiles"));

    central->layout()->addWidget(m_workArea);
}

void TFormMain::orderTabStops()
{
    // What the user fills in comes first: from the password box two Tabs reach the text area,
    // the third the attachment list. The commands follow; each has a key of its own as well.
    // The passphrase generator, used once in a while, comes last.
    const QList<QWidget*> order = {EPassWord,   DoubleCheckBtn, Memo1,        LVFiles,      SpeedButton8,
                                   BtnCopyFile, BtnPasteFile,   Button1,      Button2,      ToolButton18,
                                   ToolButton20, ToolButton2,   ToolButton3,  ToolButton1,  BtnNew,
                                   OpenBtn,     SaveBtn,        PrintBtn,     SpeedButton2, SpeedButton1,
                                   SpeedButton3, SpeedButton4,  SelAllBtn,    SpeedButton5, GeneratePwdBtn};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TFormMain::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    const auto panel = [bar](const char* name, int width) {
        auto* label = new QLabel(bar);
        label->setObjectName(QLatin1String(name));
        label->setFixedWidth(width);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        bar->addWidget(label);
        return label;
    };
    m_summaryPanel = panel("StatusPanel0", kSummaryPanelWidth);
    m_versionPanel = panel("StatusPanel1", kVersionPanelWidth);
    m_versionPanel->setText(QStringLiteral("v" ZELMARIN_VERSION));
}

void TFormMain::createMenus()
{
    PopupClipFuncs = new QMenu(this);
    PopupClipFuncs->setObjectName(QStringLiteral("PopupClipFuncs"));
    Undo1 = addMenuItem(PopupClipFuncs, "Undo1", QStringLiteral("Undo"));
    PopupClipFuncs->addSeparator();
    Cut1 = addMenuItem(PopupClipFuncs, "Cut1", QStringLiteral("Cut"));
    Copy1 = addMenuItem(PopupClipFuncs, "Copy1", QStringLiteral("Copy"));
    Paste1 = addMenuItem(PopupClipFuncs, "Paste1", QStringLiteral("Paste"));
    Delete1 = addMenuItem(PopupClipFuncs, "Delete1", QStringLiteral("Delete"));
    PopupClipFuncs->addSeparator();
    SelectAll1 = addMenuItem(PopupClipFuncs, "SelectAll1", QStringLiteral("Select All"));

    PopupFile = new QMenu(this);
    PopupFile->setObjectName(QStringLiteral("PopupFile"));
    Open1 = addMenuItem(PopupFile, "Open1", QStringLiteral("Open"));
    SaveAs1 = addMenuItem(PopupFile, "SaveAs1", QStringLiteral("Save..."));
    PopupFile->addSeparator();
    Copy2 = addMenuItem(PopupFile, "Copy2", QStringLiteral("Copy"));
    Paste2 = addMenuItem(PopupFile, "Paste2", QStringLiteral("Paste"));
    Clear1 = addMenuItem(PopupFile, "Clear1", QStringLiteral("Clear"));
    PopupFile->addSeparator();
    Properties1 = addMenuItem(PopupFile, "Properties1", QStringLiteral("Properties"));
}

void TFormMain::createDialogs()
{
    // Made once, hidden, and reused: the password confirmation, Properties and the quick start.
    CheckPwdForm = new TCheckPwdForm(this);
    FProperties = new TFProperties(this);
    FHelp = new TFHelp(this);

    const QString textFiles = QStringLiteral("Text Files|*.txt");
    const QString cryptFiles = QStringLiteral("Zelmarin Crypt Files|*.zlm");
    const QString allFiles = QStringLiteral("All Files|*.*");
    using Mode = Dialogs::FileMode;
    OpenDialog1 = {Mode::Open, QStringLiteral("Open Text File"), textFiles, QStringLiteral("txt"), {}, false};
    SaveDialog1 = {Mode::Save, QStringLiteral("Save Text File"), textFiles, QStringLiteral("txt"), {}, true};
    OpenCryptDialog = {Mode::Open, QStringLiteral("Open Encrypted File"), cryptFiles, {}, {}, false};
    SaveCryptDialog = {Mode::Save, QStringLiteral("Save Encrypted File"), cryptFiles, QStringLiteral(".zlm"),
                       QStringLiteral("zelm.zlm"), true};
    OpenDialog2 = {Mode::OpenMany, QStringLiteral("Open Attachment"), allFiles, {}, {}, false};
    SaveAttachDlg = {Mode::Save, QStringLiteral("Save Attachment"), allFiles, {}, {}, true};
}

} // namespace zelmarin
