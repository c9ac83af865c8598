// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/EventTap.h"

#include <utility>

namespace zelmarin {

EventTap::EventTap(QObject* watched, std::function<bool(QEvent&)> handler)
    : QObject(watched)
    , m_handler(std::move(handler))
{
    watched->installEventFilter(this);
}

bool EventTap::eventFilter(QObject* watched, QEvent* event) { return watched == parent() && m_handler(*event); }

} // namespace zelmarin
