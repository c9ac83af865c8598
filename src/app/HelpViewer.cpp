// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/HelpViewer.h"

#include "app/FileMessages.h"
#include "app/Settings.h"
#include "components/Dialogs.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace zelmarin {

namespace {

const QString kViewerTitle = QStringLiteral("Zelmarin Help");
// What a window manager adds around a window before it has shown how much: title and borders.
constexpr QSize kFrameAllowance(12, 40);
// The size the guide opens at until the user gives it another: a page of text and more.
constexpr QSize kFirstSize(720, 640);
// Smaller than this (title and borders included), the guide shows less than a page of text.
constexpr QSize kSmallestViewer(600, 560);

// The guide's page as screen readers should know it: a read-only text the reader moves through,
// not a label (Qt presents a text browser as one, so its text is read as a name, in one go).
class GuidePageAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit GuidePageAccessible(QTextBrowser* page) : QAccessibleWidget(page, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Value ? page()->toPlainText() : QAccessibleWidget::text(kind);
    }

    QString text(int startOffset, int endOffset) const override
    {
        QTextCursor cursor(page()->document());
        cursor.setPosition(std::clamp(startOffset, 0, characterCount()));
        cursor.setPosition(std::clamp(endOffset, 0, characterCount()), QTextCursor::KeepAnchor);
        return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
    int characterCount() const override { return page()->document()->characterCount() - 1; }

    int cursorPosition() const override { return page()->textCursor().position(); }
    void setCursorPosition(int position) override { setSelection(0, position, position); }

    int selectionCount() const override { return page()->textCursor().hasSelection() ? 1 : 0; }
    void selection(int index, int* startOffset, int* endOffset) const override
    {
        const QTextCursor cursor = page()->textCursor();
        const bool has = index == 0 && cursor.hasSelection();
        *startOffset = has ? cursor.selectionStart() : 0;
        *endOffset = has ? cursor.selectionEnd() : 0;
    }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override
    {
        QTextCursor cursor = page()->textCursor();
        cursor.clearSelection();
        page()->setTextCursor(cursor);
    }
    void setSelection(int, int startOffset, int endOffset) override
    {
        QTextCursor cursor = page()->textCursor();
        cursor.setPosition(std::clamp(startOffset, 0, characterCount()));
        cursor.setPosition(std::clamp(endOffset, 0, characterCount()), QTextCursor::KeepAnchor);
        page()->setTextCursor(cursor);
    }

    QRect characterRect(int offset) const override
    {
        QTextCursor cursor(page()->document());
        cursor.setPosition(std::clamp(offset, 0, characterCount()));
        QRect rect = page()->cursorRect(cursor);
        rect.setWidth(std::max(1, page()->fontMetrics().horizontalAdvance(text(offset, offset + 1))));
        return QRect(page()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return page()->cursorForPosition(page()->viewport()->mapFromGlobal(point)).position();
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        setSelection(0, startIndex, endIndex);
        page()->ensureCursorVisible();
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QTextBrowser* page() const { return static_cast<QTextBrowser*>(widget()); }
};

QAccessibleInterface* guideAccessible(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("zelmarin::TGuidePage"))
        return new GuidePageAccessible(static_cast<QTextBrowser*>(object));
    // A plain widget would be presented as a client area, not as a window of its own.
    if (className == QLatin1String("zelmarin::THelpViewer"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

bool staysInViewer(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme.isEmpty() || scheme == QLatin1String("file") || scheme == QLatin1String("qrc");
}

} // namespace

THelpViewer::THelpViewer(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(guideAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(kViewerTitle);
    setAccessibleName(kViewerTitle);
    const QSize kept = GuideSizeSetting::read();
    m_placing = true;
    resize(kept.isValid() ? kept : kFirstSize);
    m_placing = false;
    createControls();

    connect(BtnContents, &QPushButton::clicked, this, &THelpViewer::showContents);
    connect(BtnBack, &QPushButton::clicked, Browser, &QTextBrowser::backward);
    connect(BtnForward, &QPushButton::clicked, Browser, &QTextBrowser::forward);
    connect(Browser, &QTextBrowser::backwardAvailable, BtnBack, &QPushButton::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, BtnForward, &QPushButton::setEnabled);
    connect(Browser, &QTextBrowser::anchorClicked, this, &THelpViewer::followLink);
    connect(Browser, &QTextBrowser::sourceChanged, this, &THelpViewer::updateTitle);
    connect(BtnSaveWebPage, &QPushButton::clicked, this, &THelpViewer::saveWebPage);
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
    BtnSaveWebPage = new QPushButton(QStringLiteral("Save &Web Page..."), this);
    BtnSaveWebPage->setObjectName(QStringLiteral("BtnSaveWebPage"));
    BtnSaveWebPage->setToolTip(QStringLiteral("Save a copy of the web page that reads and answers messages "
                                              "without the program, for a recipient"));

    Browser = new TGuidePage(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setAccessibleName(QStringLiteral("Guide"));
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
    buttons->addWidget(BtnSaveWebPage);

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
    // Made smaller to fit beside the help window: that is not the size the user chose.
    m_placing = true;
    resize(size() - (frameSize() - frame.size()));
    m_placing = false;
    move(frame.topLeft());
}

void THelpViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_placing && isVisible())
        m_chosenSize = size();
}

void THelpViewer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_chosenSize.isValid())
        GuideSizeSetting::write(m_chosenSize);
}

void THelpViewer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void THelpViewer::openHelpFile(const QString& path)
{
    m_helpFile = path;
    Browser->clearHistory();
    Browser->setSource(QUrl::fromLocalFile(path));
    showContents();
    show();
    raise();
    activateWindow();
}

void THelpViewer::saveWebPage()
{
    // Installed where the guide is: beside the program on Windows, in share/zelmarin elsewhere.
    const QString page = QFileInfo(m_helpFile).dir().filePath(QStringLiteral("zelmarin-web.html"));
    QFile source(page);
    if (m_helpFile.isEmpty() || !source.open(QIODevice::ReadOnly)) {
        Dialogs::message(this, QStringLiteral("The web page is not installed with this copy of Zelmarin (%1).")
                                   .arg(QDir::toNativeSeparators(page)));
        return;
    }
    Dialogs::FileRequest request;
    request.mode = Dialogs::FileMode::Save;
    request.title = QStringLiteral("Save Web Page");
    request.filter = QStringLiteral("Web Pages|*.html");
    request.defaultSuffix = QStringLiteral("html");
    request.initialName = QStringLiteral("zelmarin-web.html");
    request.confirmOverwrite = true;
    const QString target = Dialogs::saveFile(this, request);
    if (target.isEmpty())
        return;
    // Written whole or not at all: a file it replaces stays as it was when the copy fails.
    QSaveFile copy(target);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(source.readAll()) != source.size() || !copy.commit())
        Dialogs::message(this, cannotWriteFile(target, copy.errorString()));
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
