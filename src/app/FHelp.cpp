// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FHelp.h"

#include "app/SmallForm.h"
#include "app/HelpViewer.h"
#include "app/Icons.h"
#include "app/SvgPicture.h"
#include "components/Dialogs.h"
#include "components/UrlLabel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace zelmarin {

namespace {

const QString kHelpFileName = QStringLiteral("zelmarin.html");
const QString kLinkHint = QStringLiteral("Click here for the makers of the Zelmarin!");
// Single CRs, as the message has always been worded.
const QString kHelpMissing = QStringLiteral("The Help file cannot be found!\r\r"
                                            "Please ensure that it is installed in the same\r"
                                            "directory as the Zelmarin program and try again.");
constexpr int kWidth = 392;
constexpr int kStripHeight = 33;
constexpr int kMemoHeight = 151;

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, int left)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(left, 5, 69, 25);
    return button;
}

} // namespace

const QString TFHelp::kMakerUrl = QStringLiteral("http://www.zelmarin.io");

TFHelp::TFHelp(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowStaysOnTopHint)
    , m_helpFileCandidates(defaultHelpFileCandidates())
{
    setObjectName(QStringLiteral("FHelp"));
    // A window list and a screen reader name the window by its title.
    setWindowTitle(QStringLiteral("Zelmarin Quick Start"));
    setFixedSize(kWidth, kStripHeight + kMemoHeight + kStripHeight);
    setFont(smallFormFont());
    createTopStrip();
    createMemo();
    createBottomStrip();

    connect(BitBtn1, &QPushButton::clicked, this, &TFHelp::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFHelp::BitBtn2Click);
}

void TFHelp::createTopStrip()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setGeometry(0, 0, kWidth, kStripHeight);
    // The maker's strip is light in every palette: the link keeps its blue and stays readable.
    Panel1->setAutoFillBackground(true);
    QPalette light = Panel1->palette();
    light.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(light);

    Image2 = new QLabel(Panel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(4, 6, 108, 22);
    Image2->setPixmap(
        SvgPicture::render(Icons::path(QStringLiteral("maker-logo")), Image2->size(), devicePixelRatio()));
    Image2->setToolTip(kMakerUrl);
    Image2->setAccessibleName(QStringLiteral("Logo of the makers of the Zelmarin"));

    UrlLabel1 = new TUrlLabel(Panel1);
    UrlLabel1->setObjectName(QStringLiteral("UrlLabel1"));
    UrlLabel1->move(156, 11);
    UrlLabel1->setURLorEMAIL(kMakerUrl);
    UrlLabel1->setChoose(TUrlLabel::ltURL);
    UrlLabel1->setHint(kLinkHint);
}

void TFHelp::createMemo()
{
    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setGeometry(0, kStripHeight, kWidth, kMemoHeight);
    Memo2->setReadOnly(true);
    Memo2->setAccessibleName(QStringLiteral("Quick start"));
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Arial"), 8);
    font.setStyleHint(QFont::SansSerif);
    Memo2->setFont(font);
}

void TFHelp::createBottomStrip()
{
    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFrameShape(QFrame::NoFrame);
    Panel3->setGeometry(0, kStripHeight + kMemoHeight, kWidth, kStripHeight);

    BitBtn1 = makeButton(Panel3, QStringLiteral("BitBtn1"), QStringLiteral("More Help..."), 248);
    BitBtn2 = makeButton(Panel3, QStringLiteral("BitBtn2"), QStringLiteral("Close"), 320);
}

QString TFHelp::QuickStartText()
{
    return QStringLiteral("\r\n"
                          "Zelmarin Quick Start\r\n"
                          "-====== ><^> ======-\r\n"
                          "\r\n"
                          "To Encrypt to text for email:\r\n"
                          "\r\n"
                          "1. Enter pre-agreed password in password box\r\n"
                          "2. Type or paste your message into main window\r\n"
                          "    and drag any files you wish to include in the\r\n"
                          "    message into the window\r\n"
                          "3. Click 'Encrypt Window'\r\n"
                          "4. Copy encrypted main window to your email\r\n"
                          "\r\n"
                          "To Decrypt text from email:\r\n"
                          "\r\n"
                          "1. Enter pre-agreed password in password box\r\n"
                          "2. Type or paste encrypted text into main window\r\n"
                          "3. Click 'Decrypt Window' and the extracted message\r\n"
                          "    and any files will be displayed\r\n"
                          "\r\n"
                          "Tip: The 'Decrypt from Clipboard' and\r\n"
                          "       'Encrypt to Clipboard' operations make\r\n"
                          "       this easier\r\n"
                          "\r\n"
                          "\r\n"
                          "To Encrypt to a File:\r\n"
                          "\r\n"
                          "1. Enter pre-agreed password in password box\r\n"
                          "2. Drag any files you wish to encrypt into the text area\r\n"
                          "    and type any message to be included\r\n"
                          "3. Click 'Encrypt to File' and specify a filename to be saved\r\n"
                          "\r\n"
                          "To Decrypt a File:\r\n"
                          "\r\n"
                          "1. Enter pre-agreed password in password box\r\n"
                          "2. Click 'Decrypt File' and select the file to be decrypted\r\n"
                          "3. The extracted message and any files will be displayed\r\n");
}

void TFHelp::showQuickStart()
{
    Memo2->setPlainText(QuickStartText());
    show();
    raise();
    activateWindow();
}

QStringList TFHelp::defaultHelpFileCandidates()
{
    const QString dir = QCoreApplication::applicationDirPath();
    return {QDir::cleanPath(dir + QLatin1Char('/') + kHelpFileName),
            QDir::cleanPath(dir + QStringLiteral("/../share/zelmarin/") + kHelpFileName)};
}

void TFHelp::setHelpFileCandidates(const QStringList& paths) { m_helpFileCandidates = paths; }

QString TFHelp::helpFilePath() const
{
    for (const QString& path : m_helpFileCandidates) {
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

void TFHelp::BitBtn1Click()
{
    const QString path = helpFilePath();
    if (path.isEmpty()) {
        // Over the help window: it stays on top, so a box owned by the main window could hide behind it.
        Dialogs::message(this, kHelpMissing);
        return;
    }
    if (!m_viewer)
        m_viewer = new THelpViewer(this);
    m_viewer->openHelpFile(path);
    keepGuideClear();
}

void TFHelp::keepGuideClear()
{
    // This window stays on top, so the guide must not lie under it: the guide goes beside it,
    // or beside it once this window has moved to the corner of the screen; where the screen
    // is too small even for that, this window makes way (the guide holds all it says).
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen || !isVisible())
        return;
    const QRect area = screen->availableGeometry();
    const QRect here = frameGeometry();
    if (const auto beside = THelpViewer::placeBeside(here, m_viewer->frameSize(), area)) {
        m_viewer->placeFrame(*beside);
        return;
    }
    const QRect corner(area.topLeft(), here.size());
    if (const auto beside = THelpViewer::placeBeside(corner, m_viewer->frameSize(), area)) {
        move(corner.topLeft());
        m_viewer->placeFrame(*beside);
        return;
    }
    hide();
}

void TFHelp::BitBtn2Click() { close(); }

void TFHelp::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFHelp::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    centreOnScreen(*this);
}

} // namespace zelmarin
