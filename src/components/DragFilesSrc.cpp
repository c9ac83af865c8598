// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/DragFilesSrc.h"

#include "components/ComRef.h"
#include "components/ComTypes.h"
#include "components/DragMimeData.h"
#include "components/DragWatcher.h"
#include "components/MyDataObject.h"
#include "components/MyDropSource.h"
#include "components/X11SelectionGuard.h"

#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace zelmarin {

namespace {

// The drag loop used when no runner is set. It shows the first file's icon as the drag picture and
// passes each change of Qt's proposed action to the drop source as a drop effect. It then runs
// Qt's loop with the one allowed action as both the supported and the default action.
Qt::DropAction runQtDrag(QDrag& drag, Qt::DropAction allowed, TMyDropSource& source)
{
    // The cast holds because Execute always gives the drag a TDragMimeData before any runner is
    // called.
    const TMyDataObject* data = static_cast<const TDragMimeData*>(drag.mimeData())->dataObject();
    if (!data->files().isEmpty())
        drag.setPixmap(QFileIconProvider().icon(QFileInfo(data->files().first())).pixmap(32, 32));
    // The connection is kept so it can be cut once exec returns. The lambda holds the source by
    // reference, and the drag object outlives this call until its deleteLater.
    const QMetaObject::Connection feedback = QObject::connect(
        &drag, &QDrag::actionChanged, &drag, [&source](Qt::DropAction action) {
            // Any other action, IgnoreAction included, is reported to the source as no effect.
            source.GiveFeedback(action == Qt::MoveAction   ? com::kDropEffectMove
                                : action == Qt::CopyAction ? com::kDropEffectCopy
                                : action == Qt::LinkAction ? com::kDropEffectLink
                                                           : com::kDropEffectNone);
        });
    // Made before exec so that its deferred filter installation runs inside the drag loop, and
    // removed when this function returns.
    TDragWatcher watcher(source);
    const Qt::DropAction result = drag.exec(allowed, allowed);
    QObject::disconnect(feedback);
    return result;
}

// Tells the X11 guard that the drag is over, however it ended.
struct OnDragEnd {
    OnDragEnd() = default;
    OnDragEnd(const OnDragEnd&) = delete;
    OnDragEnd& operator=(const OnDragEnd&) = delete;
    // The destructor also runs when an exception unwinds the stack, so every dragStarted that
    // returned is paired with one dragEnded.
    ~OnDragEnd() { X11SelectionGuard::dragEnded(); }
};

// One runner shared by every TDragFilesSrc. When it is empty, Execute uses runQtDrag.
TDragFilesSrc::DragRunner& runnerSlot()
{
    static TDragFilesSrc::DragRunner runner;
    return runner;
}

} // namespace

TDragFilesSrc::TDragFilesSrc(QObject* parent) : QObject(parent) {}

void TDragFilesSrc::setDragRunner(DragRunner runner) { runnerSlot() = std::move(runner); }

// Keeps m_files sorted without regard to case and free of entries equal without regard to case.
// For ["a.txt", "C.txt"], adding "B.txt" inserts at index 1, and adding "A.TXT" changes nothing.
void TDragFilesSrc::AddFile(const QString& path)
{
    const auto lessNoCase = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    const auto at = std::lower_bound(m_files.begin(), m_files.end(), path, lessNoCase);
    // An existing equal entry can only sit where lower_bound points, so one comparison is enough.
    if (at != m_files.end() && at->compare(path, Qt::CaseInsensitive) == 0)
        return;
    m_files.insert(at, path);
}

std::uint32_t TDragFilesSrc::wantedEffect() const
{
    // Any effect other than deCopy maps to move.
    return m_dropEffect == deCopy ? com::kDropEffectCopy : com::kDropEffectMove;
}

Qt::DropAction TDragFilesSrc::allowedAction() const
{
    return m_dropEffect == deCopy ? Qt::CopyAction : Qt::MoveAction;
}

void TDragFilesSrc::fireDropping() { emit OnDropping(this); }

int TDragFilesSrc::Execute()
{
    int outcome = 0;
    // An empty path sorts first, so checking the first entry catches any empty path in the list.
    if (m_files.isEmpty() || m_files.first().isEmpty())
        return outcome;
    if (m_verifyFiles) {
        for (const QString& file : std::as_const(m_files)) {
            // isFile is false for directories and for missing paths, and either one stops the drag
            // before it starts.
            if (!QFileInfo(file).isFile())
                return outcome;
        }
    }
    // Qt lets go of a drag it ran itself once the loop is over; one that never reached
    // the loop (a replaced runner, an exception) is let go here.
    QPointer<QDrag> drag;
    // Anything thrown inside leaves outcome at 0, and the drag pointer is still handled below.
    try {
        const ComRef<TMyDataObject> data(TMyDataObject::Create(m_files));
        const ComRef<TMyDropSource> source(TMyDropSource::Create(this));
        drag = new QDrag(this);
        // The mime data takes its own reference, so the data object outlives this scope for as
        // long as the mime data needs it.
        drag->setMimeData(new TDragMimeData(data.get()));
        const Qt::DropAction allowed = allowedAction();
        const DragRunner& runner = runnerSlot();
        QByteArray uriList;
        for (const QString& file : std::as_const(m_files))
            uriList.append(QUrl::fromLocalFile(file).toEncoded()).append("\r\n");
        X11SelectionGuard::dragStarted(uriList);
        // Declared after dragStarted, so dragEnded runs only if dragStarted returned.
        const OnDragEnd ended;
        const Qt::DropAction result = runner ? runner(*drag, allowed, *source.get()) : runQtDrag(*drag, allowed, *source.get());
        // For example, with deMove a MoveAction result gives 2, while CopyAction or IgnoreAction
        // gives 1.
        outcome = result == allowed ? 2 : 1;
    } catch (...) {
        // A drag that failed half-way ends with the outcome it had, without a message.
    }
    // The QPointer is null if Qt already deleted the drag; otherwise it is freed later from the
    // event loop.
    if (drag)
        drag->deleteLater();
    return outcome;
}

} // namespace zelmarin
