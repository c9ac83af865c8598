// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What this processor has, and which loop a test or benchmark forces: one place for the
// cipher's and the armor's vector loops, so that both choose the same way on every run.

#include <initializer_list>

namespace zelmarin::detail {

enum class CpuVendor { Other, Intel, Amd };

struct CpuFeatures {
    CpuVendor vendor = CpuVendor::Other;
    unsigned family = 0;  // with the extended family added, as the vendors number their lines
    unsigned model = 0;   // with the extended model
    bool sse2 = false;
    bool avx2 = false;
    bool avx512f = false;
    bool avx512bw = false;
    bool avx512vbmi = false;
    bool simd128 = false;  // WebAssembly's 128-bit vectors: a module built for them runs only where they are
};

// Read once, on first use; the operating system's support for the wider registers included.
const CpuFeatures& ProcessorFeatures();
// Family and model from the processor's signature (EAX of CPUID leaf 1).
void ReadSignature(unsigned eax, CpuFeatures& cpu);

// The loops every accelerated routine picks from (not every routine has each of them).
enum class CodePath { Auto, Plain, Scalar, Sse2, Avx2, Avx512, Simd128 };
const char* CodePathName(CodePath path);

// The routines with loops of their own.
enum class Kernel { Cipher, Armor };

// Test and benchmark hooks (not for production code): force a loop for one routine; Auto
// restores the choice by processor. A forced loop the processor lacks is ignored.
void ForceCodePath(Kernel kernel, CodePath path);
CodePath ForcedCodePath(Kernel kernel);

// Whether a routine has this loop and the processor the instructions it needs: the cipher has
// Plain, Scalar, Avx2 and Avx512 (AVX-512 F); the armor Scalar, Sse2, Avx2 and Avx512 (AVX-512
// F, BW and VBMI), and in WebAssembly Simd128. Auto can always run.
bool CanRun(Kernel kernel, CodePath path, const CpuFeatures& cpu);
// The first loop of the list, in order of preference, that the routine can run here; Scalar
// when there is none.
CodePath FirstRunnable(Kernel kernel, std::initializer_list<CodePath> preferred, const CpuFeatures& cpu);
// The loop a routine runs: the forced one if it can run here, else its best.
CodePath RunningCodePath(Kernel kernel, CodePath best);

// The cipher's loop measured fastest on a processor line, and whether that loop gained from
// the combined S-box table there (docs/benchmarks.md has the figures behind each row).
struct CipherLoopRow {
    CpuVendor vendor;
    unsigned family;
    unsigned firstModel, lastModel;
    CodePath path;
    bool combinedTable;
};
// The row for this processor, or null for a line not measured.
const CipherLoopRow* MeasuredCipherRow(const CpuFeatures& cpu);

} // namespace zelmarin::detail
