// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/WinTaskbar.h"

#include <QMetaMethod>

namespace zelmarin {

TWinTaskbar::TWinTaskbar(QWidget* owner) : TCustomWinTaskbar(owner) {}

void TWinTaskbar::Click()
{
    // With nothing connected a click does nothing, not even raising the owner.
    if (!isSignalConnected(QMetaMethod::fromSignal(&TWinTaskbar::OnClick)))
        return;
    bringOwnerToFront();
    emit OnClick(this);
}

void TWinTaskbar::DblClick()
{
    if (!hasDblClickHandler())
        return;  // without a handler the release after the double click is a second click
    m_dblClickSeen = true;
    bringOwnerToFront();
    emit OnDblClick(this);
}

void TWinTaskbar::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y)
{
    // The right button asks for the menu on press, at the given position.
    if (button == Qt::RightButton)
        PopupAtCursor(x, y);
}

void TWinTaskbar::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int, int)
{
    if (button != Qt::LeftButton)
        return;
    // The release that ends a handled double click is swallowed once, and the flag is cleared for
    // the next click.
    if (m_dblClickSeen) {
        m_dblClickSeen = false;
        return;
    }
    Click();
}

} // namespace zelmarin
