// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/DataObject.h"

#include <QByteArray>
#include <QStringList>

namespace zelmarin {

// A file list for one clipboard copy: offers the desktop's file-list format and renders
// the block built when the object was made.
class TDataObjectFiles : public TDataObject {
public:
    explicit TDataObjectFiles(const QStringList& paths);

    // E_FAIL for any clipboard format but the file list; otherwise a fresh copy of the block.
    com::HResult RenderData(const com::FormatEtc& format, com::StgMedium& medium) override;

    const QByteArray& block() const { return m_stream; }

private:
    ~TDataObjectFiles() override = default;

    QByteArray m_stream;
};

} // namespace zelmarin
