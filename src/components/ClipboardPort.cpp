// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/ClipboardPort.h"

#include "components/QtClipboardPort.h"

namespace zelmarin {

namespace {

// A function-local static, made on first use, holds the single port that current and install
// share.
std::unique_ptr<ClipboardPort>& portSlot()
{
    static std::unique_ptr<ClipboardPort> slot;
    return slot;
}

} // namespace

ClipboardPort& ClipboardPort::current()
{
    auto& slot = portSlot();
    // The Qt port is made only when none is installed. An install, even of an empty pointer,
    // destroys the old port, so any reference taken earlier from current then dangles.
    if (!slot)
        slot = std::make_unique<QtClipboardPort>();
    return *slot;
}

void ClipboardPort::install(std::unique_ptr<ClipboardPort> port) { portSlot() = std::move(port); }

} // namespace zelmarin
