// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace zelmarin::cli {

// The name with its letters in lower case, for comparing names the way the case-insensitive
// file systems of the recipients do (Latin, Greek and Cyrillic letters; anything else, and
// bytes that are not UTF-8, stay as they are).
std::string foldCase(std::string_view utf8);

// The name an attachment arrives under before it is fitted to a folder: the message's name
// (wire bytes) made safe with SafeFileName, and the C1 controls made '_' as well, since the name
// is shown on a terminal or a page.
std::string safeAttachmentName(std::string_view wireName);

// "report (2).pdf" for ("report.pdf", 2); the number goes before the last extension.
std::string numberedName(std::string_view name, int number);

} // namespace zelmarin::cli
