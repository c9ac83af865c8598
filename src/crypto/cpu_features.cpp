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
    // The compiler's checks include whether the system saves the wider registers.
    __builtin_cpu_init();
    cpu.sse2 = __builtin_cpu_supports("sse2");
    cpu.avx2 = __builtin_cpu_supports("avx2");
    cpu.avx512f = __builtin_cpu_supports("avx512f");
    cpu.avx512bw = __builtin_cpu_supports("avx512bw");
    cpu.avx512vbmi = __builtin_cpu_supports("avx512vbmi");
#endif
    return cpu;
}

std::atomic<CodePath> g_forced[2] = {CodePath::Auto, CodePath::Auto};

} // namespace

const CpuFeatures& ProcessorFeatures()
{
    static const CpuFeatures features = Detect();
    return features;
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

} // namespace zelmarin::detail
