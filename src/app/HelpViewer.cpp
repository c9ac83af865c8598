#include "app/HelpViewer.h"

#include "components/Dialogs.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace zelmarin {

namespace {

const QString kViewerTitle = QStringLiteral("Zelmarin Help");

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

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnContents);
    buttons->addWidget(BtnBack);
    buttons->addWidget(BtnForward);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(Browser);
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
