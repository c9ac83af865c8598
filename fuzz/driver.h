// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared libFuzzer driver: driver.cpp holds LLVMFuzzerTestOneInput and calls the one
// FuzzOne of the target it is linked with. Check() aborts with a message, which libFuzzer
// reports as a finding and saves the input.

#include <cstddef>
#include <cstdint>
#include <span>

namespace zelmarin::fuzz {

void FuzzOne(std::span<const std::uint8_t> data);

[[noreturn]] void Fail(const char* what, const char* file, int line);

} // namespace zelmarin::fuzz

#define FUZZ_CHECK(cond)                                              \
    do {                                                              \
        if (!(cond))                                                  \
            ::zelmarin::fuzz::Fail(#cond, __FILE__, __LINE__);        \
    } while (0)
