// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <utility>

namespace zelmarin {

// Runs an action when the scope ends, however it ends: a return, an error, a command that
// gives up. The window uses it to wipe its copies of a message and to undo half-done steps.
template <typename Action>
class OnExit {
public:
    explicit OnExit(Action action)
        : m_action(std::move(action))
    {
    }
    ~OnExit() { m_action(); }
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

private:
    Action m_action;
};

} // namespace zelmarin
