#pragma once

namespace zelmarin {

// The one value the program keeps between runs: whether passwords are confirmed.
// On Windows it is the DWORD "ConfirmPassword" under HKEY_LOCAL_MACHINE\SOFTWARE\Quorval\Zelmarin;
// elsewhere the same name in the user's configuration of organisation "Quorval", application
// "Zelmarin". Neither call ever throws or reports: a store that cannot be used simply reads as
// "off" and loses the write.
namespace ConfirmPasswordSetting {

// True when the low byte of the stored value is non-zero. A missing or non-integer value reads
// as off and is replaced by 0 at once.
bool read();

// Stores 1 or 0; returns whether the store accepted it.
bool write(bool confirm);

} // namespace ConfirmPasswordSetting
} // namespace zelmarin
