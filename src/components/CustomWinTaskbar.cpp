// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/CustomWinTaskbar.h"

#include <QCursor>
#include <QMenu>
#include <QMetaMethod>
#include <QSystemTrayIcon>
#include <QWidget>

namespace zelmarin {

namespace {

TCustomWinTaskbar::MenuRunner& menuRunnerSlot()
{
    static TCustomWinTaskbar::MenuRunner runner;
    return runner;
}

QString cutHint(const QString& hint)
{
    if (hint.size() <= TCustomWinTaskbar::kMaxHint)
        return hint;
    qsizetype length = TCustomWinTaskbar::kMaxHint;
    if (hint.at(length - 1).isHighSurrogate())
        --length;  // never half a character
    return hint.left(length);
}

} // namespace

TCustomWinTaskbar::TCustomWinTaskbar(QWidget* owner)
    : QObject(owner), m_owner(owner), m_tray(new QSystemTrayIcon(this))
{
    m_tray->setObjectName(QStringLiteral("TrayIcon"));
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { activated(int(reason)); });
}

TCustomWinTaskbar::~TCustomWinTaskbar() { setShowIcon(false); }

QMenu* TCustomWinTaskbar::PopUpMenu() const { return m_popUpMenu; }

void TCustomWinTaskbar::setPopUpMenu(QMenu* menu) { m_popUpMenu = menu; }

QWidget* TCustomWinTaskbar::owner() const { return m_owner; }

bool TCustomWinTaskbar::isAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TCustomWinTaskbar::setMenuRunner(MenuRunner runner) { menuRunnerSlot() = std::move(runner); }

void TCustomWinTaskbar::setHint(const QString& hint)
{
    const QString cut = cutHint(hint);
    if (cut != m_hint) {
        m_hint = cut;
        UpdateIcon();
    }
}

void TCustomWinTaskbar::setIcon(const QIcon& icon) { m_icon = icon; }

void TCustomWinTaskbar::setShowIcon(bool show)
{
    m_showIcon = show;
    UpdateIcon();
}

void TCustomWinTaskbar::UpdateIcon()
{
    if (m_showIcon && !m_icon.isNull()) {
        m_tray->setIcon(m_icon);
        m_tray->setToolTip(m_hint);
        if (!m_iconAdded) {
            m_tray->show();
            m_iconAdded = true;
        }
        return;
    }
    m_tray->hide();
    m_iconAdded = false;
}

// Qt reports what the user did rather than each button message; each activation becomes
// the messages the desktop sends for it, so both take the same road.
void TCustomWinTaskbar::activated(int reason)
{
    switch (QSystemTrayIcon::ActivationReason(reason)) {
    case QSystemTrayIcon::Trigger:
        dispatchMouseMessage(kWmLButtonDown);
        dispatchMouseMessage(kWmLButtonUp);
        break;
    case QSystemTrayIcon::DoubleClick:  // the first click came as a Trigger
        dispatchMouseMessage(kWmLButtonDblClk);
        dispatchMouseMessage(kWmLButtonUp);
        break;
    case QSystemTrayIcon::Context:
        dispatchMouseMessage(kWmRButtonDown);
        break;
    case QSystemTrayIcon::MiddleClick:
        dispatchMouseMessage(kWmMButtonDown);
        dispatchMouseMessage(kWmMButtonUp);
        break;
    case QSystemTrayIcon::Unknown:
        break;
    }
}

void TCustomWinTaskbar::dispatchMouseMessage(int message)
{
    // Where the pointer is now, not where it was when the notification was sent.
    const QPoint at = QCursor::pos();
    const Qt::KeyboardModifiers shift;
    switch (message) {
    case kWmMouseMove: MouseMove(shift, at.x(), at.y()); break;
    case kWmLButtonDown: MouseDown(Qt::LeftButton, shift, at.x(), at.y()); break;
    case kWmRButtonDown: MouseDown(Qt::RightButton, shift, at.x(), at.y()); break;
    case kWmMButtonDown: MouseDown(Qt::MiddleButton, shift, at.x(), at.y()); break;
    case kWmLButtonUp: MouseUp(Qt::LeftButton, shift, at.x(), at.y()); break;
    case kWmRButtonUp: MouseUp(Qt::RightButton, shift, at.x(), at.y()); break;
    case kWmMButtonUp: MouseUp(Qt::MiddleButton, shift, at.x(), at.y()); break;
    case kWmLButtonDblClk:
    case kWmRButtonDblClk:
    case kWmMButtonDblClk: DblClick(); break;
    default: break;
    }
}

void TCustomWinTaskbar::DblClick() { emit OnDblClick(this); }

void TCustomWinTaskbar::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    emit OnMouseDown(this, button, shift, x, y);
}

void TCustomWinTaskbar::MouseMove(Qt::KeyboardModifiers shift, int x, int y) { emit OnMouseMove(this, shift, x, y); }

void TCustomWinTaskbar::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    emit OnMouseUp(this, button, shift, x, y);
}

void TCustomWinTaskbar::bringOwnerToFront()
{
    if (!m_owner)
        return;
    QWidget* form = m_owner->window();
    form->raise();
    form->activateWindow();
}

bool TCustomWinTaskbar::hasDblClickHandler() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&TCustomWinTaskbar::OnDblClick));
}

void TCustomWinTaskbar::PopupAtCursor(int x, int y)
{
    if (!m_popUpMenu)
        return;
    // The menu only closes on a click elsewhere when the owner is the foreground window.
    bringOwnerToFront();
    const QPoint position(x, y);
    if (const MenuRunner& runner = menuRunnerSlot())
        runner(*m_popUpMenu, position);
    else
        m_popUpMenu->exec(position);
}

} // namespace zelmarin
