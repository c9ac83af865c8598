// Chooses the block loop for this processor and splits large buffers across threads.
#include "crypto/blowfish_kernels.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace zelmarin::detail {

namespace {

std::atomic<CipherPath> g_forcedPath{CipherPath::Auto};
std::atomic<unsigned> g_forcedThreads{0};

bool CpuHas(CipherPath path)
{
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    switch (path) {
    case CipherPath::Avx2:
        return __builtin_cpu_supports("avx2");
    case CipherPath::Avx512:
        return __builtin_cpu_supports("avx512f");
    default:
        return true;
    }
#else
    return path != CipherPath::Avx2 && path != CipherPath::Avx512;
#endif
}

CipherPath BestPath()
{
    // Measured on an AVX-512 machine (AMD EPYC, 2 cores): see bench/core_bench.cpp.
    static const CipherPath best = [] {
        if (CpuHas(CipherPath::Avx512))
            return CipherPath::Avx512;
        if (CpuHas(CipherPath::Avx2))
            return CipherPath::Avx2;
        return CipherPath::Scalar;
    }();
    return best;
}

BlockLoop LoopFor(CipherPath path)
{
    switch (path) {
    case CipherPath::Plain:
        return CipherBlocksPlain;
    case CipherPath::Scalar:
        return CipherBlocksScalar;
    case CipherPath::Avx2:
        return CipherBlocksAvx2;
    case CipherPath::Avx512:
        return CipherBlocksAvx512;
    case CipherPath::Auto:
        break;
    }
    return LoopFor(BestPath());
}

} // namespace

bool CipherPathAvailable(CipherPath path)
{
    return CpuHas(path);
}

CipherPath SelectedCipherPath()
{
    return BestPath();
}

const char* CipherPathName(CipherPath path)
{
    switch (path) {
    case CipherPath::Auto: return "auto";
    case CipherPath::Plain: return "plain";
    case CipherPath::Scalar: return "scalar";
    case CipherPath::Avx2: return "avx2";
    case CipherPath::Avx512: return "avx512";
    }
    return "?";
}

void ForceCipherPath(CipherPath path)
{
    g_forcedPath = path;
}

void ForceCipherThreads(unsigned count)
{
    g_forcedThreads = count;
}

void CipherBlocks(const std::uint32_t* p, const std::uint32_t* s, std::uint8_t* data, std::size_t blocks)
{
    CipherPath path = g_forcedPath.load(std::memory_order_relaxed);
    if (!CpuHas(path))
        path = CipherPath::Auto;
    const BlockLoop loop = LoopFor(path);

    unsigned threads = g_forcedThreads.load(std::memory_order_relaxed);
    if (threads == 0)
        threads = blocks * 8 >= kThreadSplitBytes ? std::max(1u, std::thread::hardware_concurrency()) : 1;
    threads = unsigned(std::min<std::size_t>(threads, std::max<std::size_t>(1, blocks / 64)));
    if (threads <= 1) {
        loop(p, s, data, blocks);
        return;
    }

    // Equal shares in whole multiples of 64 blocks (the widest loop's step); the calling
    // thread takes the last share. Every worker is joined before returning.
    const std::size_t share = (blocks / threads) & ~std::size_t(63);
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    std::size_t done = 0;
    try {
        for (unsigned t = 0; t + 1 < threads; ++t) {
            workers.emplace_back(loop, p, s, data + 8 * done, share);
            done += share;
        }
    } catch (...) {
        // No more threads to be had: the calling thread does the rest.
    }
    loop(p, s, data + 8 * done, blocks - done);
    for (auto& w : workers)
        w.join();
}

} // namespace zelmarin::detail
