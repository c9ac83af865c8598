// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>

namespace zelmarin {

// Puts a list of files on the clipboard in the form file managers paste.
class TDragDropFiles : public QObject {
    Q_OBJECT
public:
    explicit TDragDropFiles(QObject* parent);

    // The paths to offer, in order; duplicates stay. Read and changed by the caller.
    QStringList& FileList() { return m_fileList; }
    const QStringList& FileList() const { return m_fileList; }

    // Empties the clipboard and puts FileList on it. False, with the clipboard untouched,
    // when FileList is empty; false when the clipboard refuses (see TDataObject).
    bool CopyToClipboard();

private:
    QStringList m_fileList;
};

} // namespace zelmarin
