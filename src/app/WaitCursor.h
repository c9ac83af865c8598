// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QWidget>

namespace zelmarin {

// The hourglass for as long as the object lives, however the command ends.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The normal cursor while a long command asks the user something, then the hourglass again:
// a question should not sit under the hourglass.
class NormalCursorWhileAsking {
public:
    NormalCursorWhileAsking()
        : m_hadWait(QApplication::overrideCursor() != nullptr)
    {
        if (m_hadWait)
            QApplication::restoreOverrideCursor();
    }
    ~NormalCursorWhileAsking()
    {
        if (m_hadWait)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    NormalCursorWhileAsking(const NormalCursorWhileAsking&) = delete;
    NormalCursorWhileAsking& operator=(const NormalCursorWhileAsking&) = delete;

private:
    bool m_hadWait;
};

// Keeps a control disabled while a step changes it, and enables it again however the step ends.
class DisabledWhile {
public:
    explicit DisabledWhile(QWidget* widget)
        : m_widget(widget)
    {
        m_widget->setEnabled(false);
    }
    ~DisabledWhile() { m_widget->setEnabled(true); }
    DisabledWhile(const DisabledWhile&) = delete;
    DisabledWhile& operator=(const DisabledWhile&) = delete;

private:
    QWidget* m_widget;
};

} // namespace zelmarin
