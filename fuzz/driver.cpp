// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver.h"

#include <cstdio>
#include <cstdlib>

namespace zelmarin::fuzz {

// Prints the failed condition's text and source place to stderr, then aborts so libFuzzer records
// a crash.
void Fail(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "fuzz check failed: %s at %s:%d\n", what, file, line);
    std::abort();
}

} // namespace zelmarin::fuzz

// libFuzzer calls this once per input and hands the bytes to the linked target's FuzzOne.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zelmarin::fuzz::FuzzOne(std::span<const std::uint8_t>(data, size));
    return 0;
}
