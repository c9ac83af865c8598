// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/cpu_features.h"

#include <atomic>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define ZEL_X86_CPUID 1
#include <cpuid.h>
#include <cstring>
#endif

namespace zelmarin::detail {

namespace {

CpuFeatures Detect()
{
    CpuFeatures cpu;
#if defined(ZEL_X86_CPUID)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        char vendor[13] = {};
        std::memcpy(vendor, &b, 4);
        std::memcpy(vendor + 4, &d, 4);
        std::memcpy(vendor + 8, &c, 4);
        if (std::strcmp(vendor, "GenuineIntel") == 0)
            cpu.vendor = CpuVendor::Intel;
        else if (std::strcmp(vendor, "AuthenticAMD") == 0)
            cpu.vendor = CpuVendor::Amd;
    }
    if (a >= 1 && __get_cpuid(1, &a, &b, &c, &d))
        ReadSignature(a, cpu);
    // The compiler's checks include whether the system saves the wider registers.
    __builtin_cpu_init();
    cpu.sse2 = __builtin_cpu_supports("sse2");
    cpu.avx2 = __builtin_cpu_supports("avx2");
    cpu.avx512f = __builtin_cpu_supports("avx512f");
    cpu.avx512bw = __builtin_cpu_supports("avx512bw");
    cpu.avx512vbmi = __builtin_cpu_supports("avx512vbmi");
#endif
#if defined(__wasm__)
    cpu.simd128 = true;
#endif
    return cpu;
}

std::atomic<CodePath> g_forced[2] = {CodePath::Auto, CodePath::Auto};

// One row per processor line whose loops were measured side by side (bench/run_all.sh; the
// figures are in docs/benchmarks.md). Chosen by what the processor is, never by a timing trial
// at start, so that one machine takes the same loop on every run.
constexpr CipherLoopRow kCipherLoops[] = {
    // Intel Rocket Lake Xeon: AVX-512 1.04 to 1.09 times AVX2. The combined table lives in the
    // second-level cache here and slows the AVX-512 loop by 5 %, which already issues its 64
    // loads a block as fast as the core takes them.
    {CpuVendor::Intel, 6, 167, 167, CodePath::Avx512, false},
    // AMD Zen 4 EPYC: AVX-512 as fast as AVX2 at 4 MiB and 8 % faster at 64 MiB, both with
    // the combined table.
    {CpuVendor::Amd, 25, 17, 17, CodePath::Avx512, true},
};

} // namespace

const CpuFeatures& ProcessorFeatures()
{
    static const CpuFeatures features = Detect();
    return features;
}

void ReadSignature(unsigned eax, CpuFeatures& cpu)
{
    const unsigned family = (eax >> 8) & 0xF, model = (eax >> 4) & 0xF;
    // The extended fields count only where the base family says so.
    cpu.family = family == 0xF ? family + ((eax >> 20) & 0xFF) : family;
    cpu.model = family == 0x6 || family == 0xF ? model + ((eax >> 12) & 0xF0) : model;
}

const char* CodePathName(CodePath path)
{
    switch (path) {
    case CodePath::Auto: return "auto";
    case CodePath::Plain: return "plain";
    case CodePath::Scalar: return "scalar";
    case CodePath::Sse2: return "sse2";
    case CodePath::Avx2: return "avx2";
    case CodePath::Avx512: return "avx512";
    case CodePath::Simd128: return "simd128";
    }
    return "?";
}

void ForceCodePath(Kernel kernel, CodePath path)
{
    g_forced[static_cast<int>(kernel)] = path;
}

CodePath ForcedCodePath(Kernel kernel)
{
    return g_forced[static_cast<int>(kernel)].load(std::memory_order_relaxed);
}

bool CanRun(Kernel kernel, CodePath path, const CpuFeatures& cpu)
{
    const bool cipher = kernel == Kernel::Cipher;
    switch (path) {
    case CodePath::Plain:
        return cipher;  // the armor has no loop of its own for it
    case CodePath::Scalar:
        return true;
    case CodePath::Sse2:
        return !cipher && cpu.sse2;
    case CodePath::Avx2:
        return cpu.avx2;
    case CodePath::Avx512:
        return cpu.avx512f && (cipher || (cpu.avx512bw && cpu.avx512vbmi));
    case CodePath::Simd128:
        return !cipher && cpu.simd128;
    case CodePath::Auto:
        return true;  // the best loop there is
    }
    return false;
}

CodePath FirstRunnable(Kernel kernel, std::initializer_list<CodePath> preferred, const CpuFeatures& cpu)
{
    for (const CodePath path : preferred)
        if (CanRun(kernel, path, cpu))
            return path;
    return CodePath::Scalar;
}

CodePath RunningCodePath(Kernel kernel, CodePath best)
{
    const CodePath forced = ForcedCodePath(kernel);
    return forced != CodePath::Auto && CanRun(kernel, forced, ProcessorFeatures()) ? forced : best;
}

const CipherLoopRow* MeasuredCipherRow(const CpuFeatures& cpu)
{
    for (const CipherLoopRow& row : kCipherLoops)
        if (row.vendor == cpu.vendor && row.family == cpu.family && cpu.model >= row.firstModel &&
            cpu.model <= row.lastModel)
            return &row;
    return nullptr;
}

} // namespace zelmarin::detail
