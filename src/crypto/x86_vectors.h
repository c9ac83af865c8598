// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The vector intrinsics of the x86 loops (included on x86 only). Their files are compiled for
// baseline x86-64: each wider function carries a target attribute and is called only when the
// processor reports the features (cpu_features.h).
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's avx512fintrin.h initialises its "undefined" vectors from themselves.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
