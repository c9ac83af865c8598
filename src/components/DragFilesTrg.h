// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>

class QMimeData;
class QWidget;

namespace zelmarin {

// Receives files dropped on one control from the desktop. It watches the control (and,
// for a scroll area, its viewport, where drops land) and takes drops of local files
// before the control sees them, so a text control inserts nothing; other drops are left
// to the control.
class TDragFilesTrg : public QObject {
    Q_OBJECT
public:
    explicit TDragFilesTrg(QObject* parent);
    ~TDragFilesTrg() override;

    // Whether the target takes dropped files; off when made.
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // The control that takes the drops; setting another one first lets the previous one go
    // (its own drop acceptance back as it was). Cleared when the control is destroyed.
    QWidget* Target() const { return m_target; }
    void setTarget(QWidget* target);

    int FileCount() const { return int(m_files.size()); }
    // Full local paths of the last drop, in the order given, duplicates kept, never cut.
    const QStringList& Files() const { return m_files; }
    // Where the last drop happened, in the target's coordinates.
    QPoint DropPoint() const { return m_dropPoint; }

signals:
    // A drop was received; Files and DropPoint hold it.
    void OnDrop(zelmarin::TDragFilesTrg* sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    void release();
    void applyAcceptDrops();
    bool takes(const QMimeData* mime, Qt::DropActions offered) const;
    void HandleDrop(const QMimeData* mime, QPoint position);

    bool m_enabled = false;
    QPointer<QWidget> m_target;
    QPointer<QWidget> m_viewport;
    bool m_targetAcceptedDrops = false;
    bool m_viewportAcceptedDrops = false;
    QMetaObject::Connection m_targetGone;
    QStringList m_files;
    QPoint m_dropPoint;
};

} // namespace zelmarin
