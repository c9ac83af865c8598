// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace zelmarin {

// The window's own words for a file it cannot use, all in one form: what could not be done,
// the file in quotes (a path with the system's separators), then the reason after a colon,
// the system's own where it gave one. The fixed texts of the encrypted-file commands ("Cannot
// open file!", "Cannot write to file!") are not of this kind and stay as the guide quotes them.
QString cannotReadFile(const QString& path, const QString& reason);
QString cannotWriteFile(const QString& path, const QString& reason);
QString cannotCreateFileIn(const QString& folder);
// An attachment is named as its row shows it, not by the stored copy's generated name.
QString cannotReadAttachment(const QString& name, const QString& reason);

} // namespace zelmarin
