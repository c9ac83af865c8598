// SPDX-License-Identifier: GPL-3.0-or-later
// Chooses the block loop for this processor and splits large buffers across threads.
#include "crypto/blowfish_kernels.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace zelmarin::detail {

namespace {

// The largest chunk a thread takes at a time: 64 KiB, about 75 microseconds of work, which is
// the most one thread can wait for the other at the join.
constexpr std::size_t kChunkBlocks = 8192;

std::atomic<unsigned> g_forcedThreads{0};
std::atomic<int> g_forcedTable{-1};

CipherPath BestPath()
{
    static const CipherPath best = CipherPathFor(ProcessorFeatures());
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
    return RunningCodePath(Kernel::Cipher, BestPath());
}

BlockLoop LoopFor(CipherPath path)
{
    switch (path) {
    case CipherPath::Plain:
        return PlainLoop;
    case CipherPath::Scalar:
        return ScalarLoop;
#if defined(__x86_64__) || defined(__i386__)
    case CipherPath::Avx2:
        return CipherBlocksAvx2;
    case CipherPath::Avx512:
        return CipherBlocksAvx512;
#endif
    default:  // Auto, and a loop this processor line has none of
        break;
    }
    return LoopFor(BestPath());
}

} // namespace

CipherPath CipherPathFor(const CpuFeatures& cpu)
{
    // The row measured for this processor line, if the system lets us run it; otherwise the
    // widest gathers there are.
    const CipherLoopRow* row = MeasuredCipherRow(cpu);
    if (row && CanRun(Kernel::Cipher, row->path, cpu))
        return row->path;
    return FirstRunnable(Kernel::Cipher, {CipherPath::Avx512, CipherPath::Avx2}, cpu);
}

bool CombinedTablePays(const CpuFeatures& cpu, CipherPath path)
{
    if (path != CipherPath::Avx2 && path != CipherPath::Avx512)
        return false;
    // Where it was not measured, the loop keeps the table: it pays on most cores.
    const CipherLoopRow* row = MeasuredCipherRow(cpu);
    return !row || row->path != path || row->combinedTable;
}

bool CipherPathAvailable(CipherPath path)
{
    return CanRun(Kernel::Cipher, path, ProcessorFeatures());
}

CipherPath SelectedCipherPath()
{
    return BestPath();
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
    return blocks * 8 >= kCombinedTableBytes && CombinedTablePays(ProcessorFeatures(), path);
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

    // The threads take chunks from a shared counter rather than one fixed share each: a thread
    // that another program slows down takes fewer chunks, and the join waits for one chunk at
    // most, not for the rest of a share. Chunks are whole multiples of 64 blocks (the widest
    // loop's step), small enough to spread the work and large enough that taking one costs
    // nothing next to it. Every worker is joined before returning.
    const std::size_t chunk = std::clamp<std::size_t>((blocks / (32 * threads)) & ~std::size_t(63), 64, kChunkBlocks);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (;;) {
            const std::size_t k = next.fetch_add(chunk, std::memory_order_relaxed);
            if (k >= blocks)
                return;
            loop(p, s, t01, data + 8 * k, std::min(chunk, blocks - k));
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    try {
        for (unsigned t = 0; t + 1 < threads; ++t)
            workers.emplace_back(work);
    } catch (...) {
        // No more threads to be had: the ones there (the calling thread at least) do the rest.
    }
    work();
    for (auto& w : workers)
        w.join();
}

} // namespace zelmarin::detail
