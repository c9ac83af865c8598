// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>

class QEvent;

namespace zelmarin {

// Shows one object's events to a function before the object sees them; the function says
// whether it took the event (false leaves the object's own handling, such as a list's
// selection and dragging, to run as usual). The tap is the watched object's child and goes
// with it: make it with new and let it be.
class EventTap : public QObject {
public:
    EventTap(QObject* watched, std::function<bool(QEvent&)> handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool(QEvent&)> m_handler;
};

} // namespace zelmarin
