// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QSize;

namespace zelmarin {

// What the program keeps between runs: whether passwords are confirmed, and the size of the guide.
// On Windows it is the DWORD "ConfirmPassword" under SOFTWARE\Quorval\Zelmarin, read from
// HKEY_CURRENT_USER and, when the user has none, from HKEY_LOCAL_MACHINE (an administrator's
// default), and written to HKEY_CURRENT_USER, which a standard user may write. Elsewhere the same
// name in the user's configuration of organisation "Quorval", application "Zelmarin", with the
// system-wide configuration as the fallback. Neither call ever throws or reports: a store that
// cannot be used simply reads as "off" and loses the write.
namespace ConfirmPasswordSetting {

// True when the low byte of the stored value is non-zero. A missing or non-integer value reads
// as off and is replaced by 0 at once.
bool read();

// Stores 1 or 0; returns whether the store accepted it.
bool write(bool confirm);

// Windows only: the registry keys used in place of the user's and the machine's, as full paths
// ("HKEY_CURRENT_USER\\..."), so that tests never touch the real setting; empty paths restore the
// real keys. Elsewhere tests move the store with QSettings::setPath.
void setRegistryKeys(const QString& userKey, const QString& machineKey);

} // namespace ConfirmPasswordSetting

// The size the user last gave the guide's window, as "HelpWidth" and "HelpHeight" beside
// "ConfirmPassword" in the user's store. Never throws.
namespace GuideSizeSetting {

// The size kept, invalid when there is none (or it is not two positive integers).
QSize read();
// Keeps `size`; returns whether the store accepted it.
bool write(const QSize& size);

} // namespace GuideSizeSetting
} // namespace zelmarin
