// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/ComRef.h"
#include "components/MyDataObject.h"

#include <QMimeData>

namespace zelmarin {

// The data of a drag as Qt hands it to the target: the files as URLs (Qt gives Windows
// targets the shell's file list from them) and the file-list block itself, both rendered
// from the data object only when the target asks. Holds a reference to the data object,
// so a target that keeps the data a little longer still reads it.
class TDragMimeData : public QMimeData {
    Q_OBJECT
public:
    explicit TDragMimeData(TMyDataObject* data);

    const TMyDataObject* dataObject() const { return m_data.get(); }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    ComRef<TMyDataObject> m_data;
};

} // namespace zelmarin
