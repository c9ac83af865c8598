// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace zelmarin {

// The program's icon in the desktop's notification area: its picture and hint, and the
// mouse notifications it receives, dispatched to overridable handlers. Qt's tray icon
// reports activations; they are turned into the mouse notifications the desktop sends,
// so the dispatch below can also be fed plain sequences of them.
class TCustomWinTaskbar : public QObject {
    Q_OBJECT
public:
    // The desktop's mouse notification values.
    static constexpr int kWmMouseMove = 0x200;
    static constexpr int kWmLButtonDown = 0x201;
    static constexpr int kWmLButtonUp = 0x202;
    static constexpr int kWmLButtonDblClk = 0x203;
    static constexpr int kWmRButtonDown = 0x204;
    static constexpr int kWmRButtonUp = 0x205;
    static constexpr int kWmRButtonDblClk = 0x206;
    static constexpr int kWmMButtonDown = 0x207;
    static constexpr int kWmMButtonUp = 0x208;
    static constexpr int kWmMButtonDblClk = 0x209;

    // The longest hint the notification area shows.
    static constexpr int kMaxHint = 63;

    // Shows a popup menu at a screen position and returns when it is closed.
    using MenuRunner = std::function<void(QMenu& menu, const QPoint& position)>;

    // owner: the form the icon stands for, brought to the front before a menu or a click.
    explicit TCustomWinTaskbar(QWidget* owner);
    ~TCustomWinTaskbar() override;

    // The hint, cut to 63 characters.
    QString Hint() const { return m_hint; }
    void setHint(const QString& hint);
    QIcon Icon() const { return m_icon; }
    void setIcon(const QIcon& icon);
    // Whether the icon is to be in the notification area; off when made.
    bool ShowIcon() const { return m_showIcon; }
    void setShowIcon(bool show);
    // The menu for a right-click; not owned, forgotten when it is destroyed.
    QMenu* PopUpMenu() const;
    void setPopUpMenu(QMenu* menu);

    // Adds, changes or removes the icon in the notification area to match ShowIcon and Icon.
    void UpdateIcon();
    // Brings the owner to the front and shows PopUpMenu at (x, y) in screen coordinates.
    void PopupAtCursor(int x, int y);
    // Handles one mouse notification (kWm...), at the pointer's current position.
    void dispatchMouseMessage(int message);

    QSystemTrayIcon* trayIcon() const { return m_tray; }
    QWidget* owner() const;
    // Whether the desktop has a notification area at all.
    static bool isAvailable();
    // Replaces the way popup menus are shown, for every icon (nullptr restores QMenu::exec).
    static void setMenuRunner(MenuRunner runner);

signals:
    void OnDblClick(zelmarin::TCustomWinTaskbar* sender);
    void OnMouseDown(zelmarin::TCustomWinTaskbar* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void OnMouseMove(zelmarin::TCustomWinTaskbar* sender, Qt::KeyboardModifiers shift, int x, int y);
    void OnMouseUp(zelmarin::TCustomWinTaskbar* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

protected:
    virtual void DblClick();
    virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    virtual void MouseMove(Qt::KeyboardModifiers shift, int x, int y);
    virtual void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

    void bringOwnerToFront();
    bool hasDblClickHandler() const;

private:
    void activated(int reason);

    QPointer<QWidget> m_owner;
    QSystemTrayIcon* m_tray;
    QString m_hint;
    QIcon m_icon;
    bool m_showIcon = false;
    bool m_iconAdded = false;  // the icon is in the notification area
    QPointer<QMenu> m_popUpMenu;
};

} // namespace zelmarin
