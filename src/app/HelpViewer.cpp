#include "app/HelpViewer.h"

#include "components/Dialogs.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace zelmarin {

namespace {

const QString kViewerTitle = QStringLiteral("Zelmarin Help");
// What a window manager adds around a window before it has shown how much: title and borders.
constexpr QSize kFrameAllowance(12, 40);
// Smaller than this, the guide is no pleasure to read.
constexpr QSize kSmallestViewer(480, 360);

bool staysInViewer(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme.isEmpty() || scheme == QLatin1String("file") || scheme == QLatin1String("qrc");
}

} // namespace

THelpViewer::THelpViewer(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(kViewerTitle);
    resize(640, 520);
    createControls();

    connect(BtnContents, &QPushButton::clicked, this, &THelpViewer::showContents);
    connect(BtnBack, &QPushButton::clicked, Browser, &QTextBrowser::backward);
    connect(BtnForward, &QPushButton::clicked, Browser, &QTextBrowser::forward);
    connect(Browser, &QTextBrowser::backwardAvailable, BtnBack, &QPushButton::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, BtnForward, &QPushButton::setEnabled);
    connect(Browser, &QTextBrowser::anchorClicked, this, &THelpViewer::followLink);
    connect(Browser, &QTextBrowser::sourceChanged, this, &THelpViewer::updateTitle);
}

void THelpViewer::createControls()
{
    BtnContents = new QPushButton(QStringLiteral("&Contents"), this);
    BtnContents->setObjectName(QStringLiteral("BtnContents"));
    BtnBack = new QPushButton(QStringLiteral("&Back"), this);
    BtnBack->setObjectName(QStringLiteral("BtnBack"));
    BtnBack->setEnabled(false);
    BtnForward = new QPushButton(QStringLiteral("&Forward"), this);
    BtnForward->setObjectName(QStringLiteral("BtnForward"));
    BtnForward->setEnabled(false);

    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    // Links are followed by hand: QTextBrowser would hand web links to the desktop
    // on its own, past the program's one way of doing that.
    Browser->setOpenLinks(false);
    Browser->setOpenExternalLinks(false);
    // The guide's page is written for a light background (its headings, tables and examples have
    // colours of their own), so it keeps one in a dark palette too, like a printed page.
    QPalette page = Browser->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        page.setColor(group, QPalette::Base, Qt::white);
        page.setColor(group, QPalette::Text, Qt::black);
        page.setColor(group, QPalette::Link, QColor(0, 0, 255));
        page.setColor(group, QPalette::LinkVisited, QColor(128, 0, 128));
    }
    Browser->setPalette(page);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnContents);
    buttons->addWidget(BtnBack);
    buttons->addWidget(BtnForward);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(Browser);
}

std::optional<QRect> THelpViewer::placeBeside(const QRect& keepClear, const QSize& wanted, const QRect& area)
{
    // The free bands right of, left of, below and above the window to keep clear.
    const QRect bands[] = {
        QRect(QPoint(keepClear.right() + 1, area.top()), area.bottomRight()),
        QRect(area.topLeft(), QPoint(keepClear.left() - 1, area.bottom())),
        QRect(QPoint(area.left(), keepClear.bottom() + 1), area.bottomRight()),
        QRect(area.topLeft(), QPoint(area.right(), keepClear.top() - 1)),
    };
    const QSize smallest = wanted.boundedTo(kSmallestViewer);
    for (const QSize& size : {wanted, smallest}) {
        for (const QRect& band : bands) {
            if (band.width() < size.width() || band.height() < size.height())
                continue;
            // As near the window kept clear as the band allows.
            QRect placed(QPoint(0, 0), size);
            placed.moveCenter(keepClear.center());
            placed.moveLeft(std::clamp(placed.left(), band.left(), band.right() + 1 - size.width()));
            placed.moveTop(std::clamp(placed.top(), band.top(), band.bottom() + 1 - size.height()));
            return placed;
        }
    }
    return std::nullopt;
}

QSize THelpViewer::frameSize() const
{
    const QSize frame = frameGeometry().size();
    return frame != size() ? frame : size() + kFrameAllowance;
}

void THelpViewer::placeFrame(const QRect& frame)
{
    resize(size() - (frameSize() - frame.size()));
    move(frame.topLeft());
}

void THelpViewer::openHelpFile(const QString& path)
{
    Browser->clearHistory();
    Browser->setSource(QUrl::fromLocalFile(path));
    showContents();
    show();
    raise();
    activateWindow();
}

void THelpViewer::showContents()
{
    // The first page is the top of the file, wherever the reader had scrolled or jumped.
    const QUrl page = Browser->source().adjusted(QUrl::RemoveFragment);
    if (Browser->source() != page)
        Browser->setSource(page);
    Browser->verticalScrollBar()->setValue(0);
}

QString THelpViewer::pageTitle() const { return Browser->documentTitle(); }

void THelpViewer::followLink(const QUrl& url)
{
    if (!staysInViewer(url)) {
        Dialogs::openUrl(url);
        return;
    }
    Browser->setSource(Browser->source().resolved(url));
}

void THelpViewer::updateTitle()
{
    const QString title = pageTitle();
    setWindowTitle(title.isEmpty() ? kViewerTitle : title);
}

} // namespace zelmarin
