// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace zelmarin {

class TMyDropSource;

// Lets the drop source have its say in a drag that Qt runs: it sees the Escape key and the
// release of the left button before Qt's drag loop does, asks the drop source, and turns a
// release it answers with "cancel" into an Escape for Qt. Where Qt's loop never shows these
// events to the application (the Windows drag loop), it simply sees nothing.
class TDragWatcher : public QObject {
    Q_OBJECT
public:
    // Starts watching once the drag loop runs (Qt's own watcher must come first, so that
    // ours, installed later, is asked before it); stops when destroyed. Lives on the stack
    // of the function that runs the drag.
    explicit TDragWatcher(TMyDropSource& source);
    ~TDragWatcher() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMyDropSource& m_source;
    bool m_cancelling = false;
};

} // namespace zelmarin
