// Chooses the block loop for this processor and splits large buffers across threads.
#include "crypto/blowfish_kernels.h"

#include <algorithm>
#include <chrono>
#include <atomic>
#include <thread>
#include <vector>

namespace zelmarin::detail {

namespace {

std::atomic<CipherPath> g_forcedPath{CipherPath::Auto};
std::atomic<unsigned> g_forcedThreads{0};
std::atomic<int> g_forcedTable{-1};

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

// Time one vector loop on a scratch buffer (the table contents do not change the speed).
double TimeLoop(BlockLoop loop, const std::uint32_t* s, const std::uint32_t* t01)
{
    static constexpr std::size_t kBlocks = 4096;  // 32 KiB
    std::vector<std::uint8_t> scratch(8 * kBlocks, 0x5A);
    const std::uint32_t p[18] = {};
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        loop(p, s, t01, scratch.data(), kBlocks);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

CipherPath BestPath()
{
    // The widest vector loop is not always the fastest (on AMD Zen 4 the AVX-512 gathers
    // give no more than the AVX2 ones), so where both exist, a short trial on the first use
    // (about half a millisecond) decides.
    static const CipherPath best = [] {
        const bool avx2 = CpuHas(CipherPath::Avx2), avx512 = CpuHas(CipherPath::Avx512);
        if (avx2 && avx512) {
            std::vector<std::uint32_t> s(4 * 256), t01(kCombinedTableSize);
            for (std::size_t i = 0; i < s.size(); ++i)
                s[i] = std::uint32_t(i * 2654435761u);
            for (std::size_t i = 0; i < t01.size(); ++i)
                t01[i] = s[i >> 8] + s[256 + (i & 0xFF)];
            const double t2 = TimeLoop(CipherBlocksAvx2, s.data(), t01.data());
            const double t512 = TimeLoop(CipherBlocksAvx512, s.data(), t01.data());
            return t512 < 0.95 * t2 ? CipherPath::Avx512 : CipherPath::Avx2;
        }
        if (avx512)
            return CipherPath::Avx512;
        if (avx2)
            return CipherPath::Avx2;
        return CipherPath::Scalar;
    }();
    return best;
}

void PlainLoop(const std::uint32_t* p, const std::uint32_t* s, const std::uint32_t*, std::uint8_t* data,
               std::size_t blocks)
{
    CipherBlocksPlain(p, s, data, blocks);
}

void ScalarLoop(const std::uint32_t* p, const std::uint32_t* s, const std::uint32_t*, std::uint8_t* data,
                std::size_t blocks)
{
    CipherBlocksScalar(p, s, data, blocks);
}

CipherPath ResolvedPath()
{
    const CipherPath forced = g_forcedPath.load(std::memory_order_relaxed);
    return forced != CipherPath::Auto && CpuHas(forced) ? forced : BestPath();
}

BlockLoop LoopFor(CipherPath path)
{
    switch (path) {
    case CipherPath::Plain:
        return PlainLoop;
    case CipherPath::Scalar:
        return ScalarLoop;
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

void ForceCombinedTable(int mode)
{
    g_forcedTable = mode;
}

bool CipherWantsCombinedTable(std::size_t blocks)
{
    const CipherPath path = ResolvedPath();
    if (path != CipherPath::Avx2 && path != CipherPath::Avx512)
        return false;
    const int forced = g_forcedTable.load(std::memory_order_relaxed);
    if (forced >= 0)
        return forced == 1;
    return blocks * 8 >= kCombinedTableBytes;
}

void CipherBlocks(const std::uint32_t* p, const std::uint32_t* s, const std::uint32_t* t01, std::uint8_t* data,
                  std::size_t blocks)
{
    const BlockLoop loop = LoopFor(ResolvedPath());

    unsigned threads = g_forcedThreads.load(std::memory_order_relaxed);
    if (threads == 0)
        threads = blocks * 8 >= kThreadSplitBytes ? std::max(1u, std::thread::hardware_concurrency()) : 1;
    threads = unsigned(std::min<std::size_t>(threads, std::max<std::size_t>(1, blocks / 64)));
    if (threads <= 1) {
        loop(p, s, t01, data, blocks);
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
            workers.emplace_back(loop, p, s, t01, data + 8 * done, share);
            done += share;
        }
    } catch (...) {
        // No more threads to be had: the calling thread does the rest.
    }
    loop(p, s, t01, data + 8 * done, blocks - done);
    for (auto& w : workers)
        w.join();
}

} // namespace zelmarin::detail
