// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/CustomWinTaskbar.h"

namespace zelmarin {

// The notification-area icon as the main window uses it: a left click runs OnClick, a
// right-click opens PopUpMenu, a double click runs OnDblClick when one is connected
// (without one, a double click counts as two clicks).
class TWinTaskbar : public TCustomWinTaskbar {
    Q_OBJECT
public:
    explicit TWinTaskbar(QWidget* owner);

    // Set by a double click that ran OnDblClick, so the release after it is not a click.
    bool DblClickSeen() const { return m_dblClickSeen; }

    // Brings the owner to the front and emits OnClick, when connected.
    void Click();

signals:
    void OnClick(zelmarin::TWinTaskbar* sender);

protected:
    void DblClick() override;
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;

private:
    bool m_dblClickSeen = false;
};

} // namespace zelmarin
