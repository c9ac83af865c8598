// SPDX-License-Identifier: GPL-3.0-or-later
// The window's exchange with the desktop and its presence there: attachments dragged out,
// files dropped in, the notification-area icon with its menu, hiding to it on minimise, and
// the help window.
#include "app/FormMain.h"

#include "app/CommandGuard.h"
#include "app/EventTap.h"
#include "app/FHelp.h"
#include "app/Icons.h"
#include "components/DragFilesSrc.h"
#include "components/DragFilesTrg.h"
#include "components/WinTaskbar.h"
#include "components/X11SelectionGuard.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace zelmarin {

namespace {

const QString kTrayHint = QStringLiteral("Zelmarin - don't leave the desktop without it!");
constexpr QSize kTrayIconSize(32, 32);

std::function<bool()>& notificationAreaProbe()
{
    static std::function<bool()> probe;
    return probe;
}

bool carriesLocalFiles(const QMimeData* mime)
{
    if (mime == nullptr || !mime->hasUrls())
        return false;
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl& url) { return url.isLocalFile(); });
}

// Files never become text in the text area. A file drag that the drop target leaves alone
// (one offered only as a move, which would have the source delete the file once the text
// area "took" it) is refused instead of being pasted as its path.
bool refuseFilesAsText(QEvent& event)
{
    switch (event.type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto& drop = static_cast<QDropEvent&>(event);
        if (!carriesLocalFiles(drop.mimeData()))
            return false;
        drop.ignore();
        return true;
    }
    default:
        return false;
    }
}

} // namespace

void TFormMain::setNotificationAreaProbe(std::function<bool()> probe) { notificationAreaProbe() = std::move(probe); }

bool TFormMain::notificationAreaAvailable()
{
    const std::function<bool()>& probe = notificationAreaProbe();
    return probe ? probe() : TCustomWinTaskbar::isAvailable();
}

void TFormMain::wireDesktop()
{
    createDragAndDrop();
    createTaskbar();

    connectCommand(ToolButton1, &QToolButton::clicked, this, [this] { ToolButton1Click(); });

    installApplicationHandlers();
}

// ---- Dragging attachments out, dropping files in ----

void TFormMain::createDragAndDrop()
{
    // Before the first drag or copy: one stray time stamp from another program would end both.
    X11SelectionGuard::install();
    DragFilesSrc1 = new TDragFilesSrc(this);
    DragFilesSrc1->setObjectName(QStringLiteral("DragFilesSrc1"));
    DragFilesSrc1->setDropEffect(TDragFilesSrc::deMove);
    DragFilesSrc1->setVerifyFiles(false);
    new EventTap(LVFiles->viewport(), [this](QEvent& event) {
        switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            m_dragDoneThisPress = false;
            return false;
        case QEvent::MouseMove: {
            bool took = false;
            runGuarded(this, [&] { took = LVFilesMouseMove(static_cast<const QMouseEvent&>(event)); });
            return took;
        }
        default:
            return false;
        }
    });

    // Before the drop target: the filter installed last is asked first, so this one only
    // sees what the target leaves to the text area.
    new EventTap(Memo1->viewport(), refuseFilesAsText);

    DragFilesTrg1 = new TDragFilesTrg(this);
    DragFilesTrg1->setObjectName(QStringLiteral("DragFilesTrg1"));
    DragFilesTrg2 = new TDragFilesTrg(this);
    DragFilesTrg2->setObjectName(QStringLiteral("DragFilesTrg2"));
    for (TDragFilesTrg* target : {DragFilesTrg1, DragFilesTrg2}) {
        target->setEnabled(true);
        connectCommand(target, &TDragFilesTrg::OnDrop, this, [this, target] { DragFilesTrg1Drop(target); });
    }
    DragFilesTrg1->setTarget(LVFiles);
    DragFilesTrg2->setTarget(Memo1);
}

bool TFormMain::LVFilesMouseMove(const QMouseEvent& event)
{
    if (m_dragDoneThisPress || !(event.buttons() & Qt::LeftButton))
        return false;
    const QListWidgetItem* row = LVFiles->itemAt(event.position().toPoint());
    if (!row)
        return false;
    DragFilesSrc1->ClearFiles();
    // The named copy leaves, never the stored copy: a move into a folder takes the named copy
    // out of the working folder, and the next command that needs it makes it again.
    const QString path = NamedCopyPath(row);
    if (path.isEmpty())
        return false;
    DragFilesSrc1->AddFile(path);
    m_dragDoneThisPress = true;
    DragFilesSrc1->Execute();
    return true;
}

void TFormMain::DragFilesTrg1Drop(const TDragFilesTrg* sender)
{
    // The dragging program waits until the drop returns: the files are attached right after,
    // with progress, while it goes on.
    m_droppedFiles.append(sender->Files());
    QMetaObject::invokeMethod(this, [this] { runGuarded(this, [this] { attachDropped(); }); }, Qt::QueuedConnection);
}

void TFormMain::attachDropped()
{
    // In the order they came, one at a time: one still waiting when another is being attached
    // is taken once that is done.
    while (!m_work && !m_droppedFiles.isEmpty()) {
        const QStringList files = m_droppedFiles.takeFirst();
        if (AddFiles(files) > 0)
            ShowFilesPanel();
    }
}

// ---- Notification-area icon ----

void TFormMain::createTaskbar()
{
    TrayMenu = new QMenu(this);
    TrayMenu->setObjectName(QStringLiteral("TrayMenu"));
    ToggleShow1 = TrayMenu->addAction(QStringLiteral("&Toggle Show"));
    ToggleShow1->setObjectName(QStringLiteral("ToggleShow1"));
    N1 = TrayMenu->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Exit1 = TrayMenu->addAction(QStringLiteral("E&xit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    connectCommand(ToggleShow1, &QAction::triggered, this, [this] { ToggleShow1Click(); });
    connectCommand(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });

    Taskbar = new TWinTaskbar(this);
    Taskbar->setObjectName(QStringLiteral("Taskbar"));
    // The icon goes in last, once, with its hint already in place.
    Taskbar->setHint(kTrayHint);
    QIcon icon;
    icon.addFile(Icons::path(QStringLiteral("tray")), kTrayIconSize);
    Taskbar->setIcon(icon);
    connectCommand(Taskbar, &TWinTaskbar::OnClick, this, [this] { TaskbarClick(); });
    Taskbar->setPopUpMenu(TrayMenu);
    Taskbar->setShowIcon(true);
}

void TFormMain::TaskbarClick() { ToggleMainWindow(); }

void TFormMain::ToggleShow1Click() { ToggleMainWindow(); }

void TFormMain::Exit1Click()
{
    // Qt ends the program when its last visible window closes; a main window closed from the
    // tray while hidden is not visible, so the end is asked for here.
    if (close())
        QCoreApplication::quit();
    else if (m_closeAfterWork)
        m_quitAfterWork = true;  // once the job has stopped
}

// Trusts WindowShown rather than looking at the window.
void TFormMain::ToggleMainWindow()
{
    if (WindowShown) {
        hide();
        restoreApplication();
        WindowShown = false;
        return;
    }
    // Back as it was before it was minimised, rather than shown and minimised at once.
    restoreApplication();
    show();
    raise();
    activateWindow();
    WindowShown = true;
}

void TFormMain::restoreApplication()
{
    if (windowState() & Qt::WindowMinimized)
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
}

void TFormMain::HideOnMinimize()
{
    // Without a notification area nothing could bring a hidden window back: it stays
    // minimised where the desktop can restore it.
    if (!notificationAreaAvailable())
        return;
    hide();
    WindowShown = false;
}

void TFormMain::IgnoreRestore() {}

void TFormMain::installApplicationHandlers()
{
    new EventTap(this, [this](QEvent& event) {
        if (event.type() != QEvent::WindowStateChange)
            return false;
        const bool wasMinimized = static_cast<const QWindowStateChangeEvent&>(event).oldState() & Qt::WindowMinimized;
        const bool isMinimized = windowState() & Qt::WindowMinimized;
        if (isMinimized && !wasMinimized)
            runGuarded(this, [this] { HideOnMinimize(); });
        else if (wasMinimized && !isMinimized)
            runGuarded(this, [this] { IgnoreRestore(); });
        return false;
    });
}

// ---- Help ----

void TFormMain::ToolButton1Click() { FHelp->showQuickStart(); }

} // namespace zelmarin
