// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>

class QDrag;

namespace zelmarin {

class TMyDropSource;

// Drags a list of files out to the desktop, allowing one effect only.
class TDragFilesSrc : public QObject {
    Q_OBJECT
public:
    enum TDropEffect { deCopy, deMove };
    Q_ENUM(TDropEffect)

    // What runs the drag loop: gets the drag, the one action allowed and the drop source
    // to keep informed, returns the action the target took. Replaceable so that tests can
    // drive Execute without a real drag.
    using DragRunner = std::function<Qt::DropAction(QDrag& drag, Qt::DropAction allowed, TMyDropSource& source)>;

    explicit TDragFilesSrc(QObject* parent);

    TDropEffect DropEffect() const { return m_dropEffect; }
    void setDropEffect(TDropEffect effect) { m_dropEffect = effect; }
    // When set, a drag only starts if every listed file exists.
    bool VerifyFiles() const { return m_verifyFiles; }
    void setVerifyFiles(bool verify) { m_verifyFiles = verify; }

    int FileCount() const { return int(m_files.size()); }
    // The paths to drag, sorted without regard to case, each once.
    const QStringList& files() const { return m_files; }
    void ClearFiles() { m_files.clear(); }
    void AddFile(const QString& path);

    // Runs the drag and returns when it is over: 0 not started (nothing to drag, or a file
    // missing with VerifyFiles), 1 ended without a drop of the allowed effect, 2 dropped
    // with it. Never throws.
    int Execute();

    // DROPEFFECT_COPY for deCopy, DROPEFFECT_MOVE for deMove.
    std::uint32_t wantedEffect() const;
    Qt::DropAction allowedAction() const;
    // Emits OnDropping; the drop source calls it as the button is released over a target.
    void fireDropping();

    // Replaces the drag loop for every component (nullptr restores Qt's).
    static void setDragRunner(DragRunner runner);

signals:
    // The button was released over a target that took the allowed effect; emptying the
    // list here calls the drop off.
    void OnDropping(zelmarin::TDragFilesSrc* sender);

private:
    TDropEffect m_dropEffect = deCopy;
    bool m_verifyFiles = false;
    QStringList m_files;
};

} // namespace zelmarin
