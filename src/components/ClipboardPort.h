// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>

namespace zelmarin {

// The clipboard as the copy routine sees it: open it, take it over by emptying it, hand
// it one block per format, close it. The real port sits on Qt's clipboard; tests install
// one that refuses a chosen step, to prove what a refused step leaves behind.
class ClipboardPort {
public:
    virtual ~ClipboardPort() = default;

    // True when the clipboard is now open for us.
    virtual bool open() = 0;
    // True when the previous contents are gone and we own the clipboard; false when not open.
    virtual bool empty() = 0;
    // True when the clipboard took the block for that format; from then on it is the clipboard's.
    virtual bool setData(std::uint16_t format, const QByteArray& block) = 0;
    // True when the clipboard is released (and what was set is published).
    virtual bool close() = 0;

    // The port in use; the Qt clipboard unless one was installed.
    static ClipboardPort& current();
    // Replaces the port (nullptr restores the Qt clipboard).
    static void install(std::unique_ptr<ClipboardPort> port);
};

} // namespace zelmarin
