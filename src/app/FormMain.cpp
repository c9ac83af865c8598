// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, the setting, the resize rule and the close query of the main window.
#include "app/FormMain.h"

#include "app/CommandGuard.h"
#include "app/Icons.h"
#include "app/Settings.h"
#include "app/SvgPicture.h"
#include "components/PasswordMeter.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zelmarin {

namespace {

constexpr QSize kInitialSize(511, 454);
// From this outer width on, the logo sits at the right end of the window.
constexpr int kLogoRightFromWidth = 511;
// The password box is always this much narrower than the window.
constexpr int kPasswordWidthMargin = 165;
constexpr int kStripHeight = 137;
// What a window manager adds around the window: a title bar and the borders.
constexpr QSize kFrameAllowance(12, 40);

QVBoxLayout* stackedLayout(QWidget* widget)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

const QString kStopWork = QStringLiteral("Zelmarin is still working. Stop it and close the window? Nothing of the unfinished work is kept.");

} // namespace

TFormMain::TFormMain(QWidget* parent)
    : QMainWindow(parent)
    , m_attachmentStore([this](const QString& message) {
        Dialogs::message(this, message);
        // Closed once the command has unwound; the close finds no folder to clean.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    })
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Zelmarin"));
    // The tray's picture is the program's icon; the windows this one owns show it too.
    setWindowIcon(Icons::icon(QStringLiteral("tray")));
    // The layout's fixed widths were drawn for a small 8 point face.
    QFont windowFont = font();
    if (QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif")))
        windowFont.setFamily(QStringLiteral("MS Sans Serif"));
    windowFont.setPointSize(8);
    setFont(windowFont);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("WorkPanel"));
    stackedLayout(central);
    auto* strip = new QWidget(central);
    strip->setObjectName(QStringLiteral("TopStrip"));
    strip->setFixedHeight(kStripHeight);
    stackedLayout(strip);
    createCommandBar(strip);
    createPasswordRow(strip);
    createTextTools(strip);
    central->layout()->addWidget(strip);
    createWorkArea(central);
    orderTabStops();
    setCentralWidget(central);
    createStatusBar();
    createMenus();
    createDialogs();

    connectCommands();
    FormCreate();
    // The help window and the tray come after the create handler, the application's
    // minimise and restore handlers after every window.
    wireDesktop();

    resize(kInitialSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // On a small or strongly scaled screen the window starts smaller, frame and all inside
        // the free area, so that its status bar is not cut off.
        const QRect area = screen->availableGeometry();
        const QSize framed = kInitialSize + kFrameAllowance;
        if (framed.width() <= area.width() && framed.height() <= area.height()) {
            move(area.center() - rect().center());
        } else {
            resize(kInitialSize.boundedTo(area.size() - kFrameAllowance).expandedTo(minimumSizeHint()));
            // move() places the frame: its top left corner, so that the frame is centred.
            move(area.center() - QRect(QPoint(0, 0), size() + kFrameAllowance).center());
        }
    }
}

// Normally the close query has emptied the working folder already; for a window destroyed
// without being closed, the store removes it as it goes, so no plaintext is left behind.
TFormMain::~TFormMain() = default;

void TFormMain::connectCommands()
{
    connectCommand(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    connectCommand(SpeedButton8, &QToolButton::clicked, this, [this] { Clear2Click(); });
    connectCommand(Clear1, &QAction::triggered, this, [this] { Clear1Click(); });
    createEditingCommands();
    wireCryptoCommands();
    connectCommand(GeneratePwdBtn, &QToolButton::clicked, this, [this] { GeneratePwdBtnClick(); });
    connect(EPassWord, &QLineEdit::textChanged, PwdMeter, &TPasswordMeter::setPassword);

    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupClipFuncs->popup(Memo1->viewport()->mapToGlobal(pos)); });
    connect(LVFiles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupFile->popup(LVFiles->viewport()->mapToGlobal(pos)); });
}

void TFormMain::FormCreate()
{
    WindowShown = true;
    FPwdChanged = false;
    FFilesActive = false;
    SplitFiles->hide();
    PFiles->hide();
    FFileNames.clear();
    UpdateFilesStatus();
    DoubleCheckBtn->setChecked(ConfirmPasswordSetting::read());
    // Typing the password is the first step of every command; the window opens there.
    EPassWord->setFocus();
}

int TFormMain::outerWidth() const
{
    // The desktop draws its frame outside the window, and differently on every desktop; the
    // window's own width is the one measure the layout can rely on.
    return width();
}

void TFormMain::FormResize()
{
    const int width = outerWidth();
    const Qt::Alignment side = width >= kLogoRightFromWidth ? Qt::AlignRight : Qt::AlignLeft;
    m_logoLayout->setAlignment(Image1, side | Qt::AlignVCenter);
    EPassWord->setFixedWidth(std::max(0, width - kPasswordWidthMargin));
}

void TFormMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TFormMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    FormResize();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // Closing empties the working folder: during a job the user says whether to stop it, and
    // the window closes only once it has stopped (runWork), never over a finished result.
    if (m_work) {
        event->ignore();
        if (!m_closeAfterWork
            && Dialogs::askToReplace(this, Dialogs::Kind::Warning, kStopWork) == Dialogs::Answer::Yes) {
            m_closeAfterWork = true;
            m_work->cancel();
        }
        return;
    }
    // A setting that cannot be stored (say, no right to write it) must not keep the window
    // open or the working folder full; it is simply lost.
    ConfirmPasswordSetting::write(DoubleCheckBtn->isChecked());
    // A folder that cannot be removed may still hold plaintext: the user is told and the
    // window stays, so that a later close can try again.
    if (!runGuarded(this, [this] { CleanWorkDir(); })) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

QString TFormMain::statusText(int panel) const
{
    switch (panel) {
    case 0: return m_summaryPanel->text();
    case 1: return m_versionPanel->text();
    default: return {};
    }
}

} // namespace zelmarin
