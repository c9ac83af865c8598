// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What this processor has, and which loop a test or benchmark forces: one place for the
// cipher's and the armor's vector loops, so that both choose the same way on every run.

namespace zelmarin::detail {

enum class CpuVendor { Other, Intel, Amd };

struct CpuFeatures {
    CpuVendor vendor = CpuVendor::Other;
    bool sse2 = false;
    bool avx2 = false;
    bool avx512f = false;
    bool avx512bw = false;
    bool avx512vbmi = false;
};

// Read once, on first use; the operating system's support for the wider registers included.
const CpuFeatures& ProcessorFeatures();

// The loops every accelerated routine picks from (not every routine has each of them).
enum class CodePath { Auto, Plain, Scalar, Sse2, Avx2, Avx512 };
const char* CodePathName(CodePath path);

// The routines with loops of their own.
enum class Kernel { Cipher, Armor };

// Test and benchmark hooks (not for production code): force a loop for one routine; Auto
// restores the choice by processor. A forced loop the processor lacks is ignored.
void ForceCodePath(Kernel kernel, CodePath path);
CodePath ForcedCodePath(Kernel kernel);

} // namespace zelmarin::detail
