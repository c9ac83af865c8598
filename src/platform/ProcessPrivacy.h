// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Header-only and free of Qt, so that the window and zelmarin-cli share it.

#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

namespace zelmarin {

// Keeps passwords and decrypted messages out of core dumps: no core file is written for this
// process, and (on Linux) other processes of the same user can no longer attach to it or read
// its memory. Called first thing in main().
inline void DisableCoreDumps()
{
#if defined(__linux__)
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

} // namespace zelmarin
