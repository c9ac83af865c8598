// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the message-format core: the cipher's loops beside OpenSSL's BF_encrypt
// loop (one and two threads) and beside the bound their S-box loads set (load_bound.h),
// Encode / Decode / ContainerChecksum beside memcpy of the same bytes, SetKey, and the
// password strength estimate of a 64-character password. After the usual output a table
// gives each figure as a ratio.
//
//   zelmarin_bench_core [--benchmark_filter=REGEX] [--benchmark_min_time=SECONDS]
//                       [--benchmark_repetitions=N]   (the table keeps the fastest repetition)
#include "load_bound.h"
#include "openssl_bf.h"

#include "crypto/armor.h"
#include "crypto/armor_kernels.h"
#include "crypto/blowfish.h"
#include "crypto/blowfish_kernels.h"
#include "crypto/container.h"
#include "strength/PasswordStrength.h"
#include "reference.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace zelmarin;
using zelmarin::bench::OpenSslBlowfish;
using zelmarin::reference::ContainerChecksumPlain;

namespace {

// Every group is registered at each of these five sizes (1 KiB up to 64 MiB), and the ratio table
// walks the same list, so a size added here appears in both places.
const std::vector<std::size_t> kSizes = {1u << 10, 16u << 10, 256u << 10, 4u << 20, 64u << 20};

// Sizes of 1 MiB or more are named in whole MiB and the rest in whole KiB, truncating: 4u << 20
// gives "4MiB" and 16u << 10 gives "16KiB". The name is both the last part of a benchmark's name
// and the key RatioReporter looks rows up by, so the two must agree.
std::string SizeName(std::size_t n)
{
    if (n >= (1u << 20)) return std::to_string(n >> 20) + "MiB";
    return std::to_string(n >> 10) + "KiB";
}

// The generator is seeded with n, so a given size gets the same bytes in every run and in every
// benchmark that asks for it. Bytes are written in steps of 8; when n is not a multiple of 8, the
// tail stays zero from the vector's initialisation.
std::vector<std::uint8_t> Random(std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    std::mt19937_64 g(n);
    // The condition i + 8 <= n stops before a step that would write past the end; every size in
    // kSizes is a multiple of 8.
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const auto x = g();
        std::memcpy(&v[i], &x, 8);
    }
    return v;
}

// All benchmarks share one cipher, keyed once on first use from a fixed password. A function-local
// static makes that first initialisation happen only once, even if threads reach it together.
TBlowfish& Engine()
{
    static const auto bf = reference::Keyed("benchmark password");
    return *bf;
}

const OpenSslBlowfish& OpenSsl()
{
    // The OpenSSL engine is built from Engine's P-array and S-boxes, so calling Engine() here also
    // makes sure the key schedule exists before it is read.
    static OpenSslBlowfish o(Engine().PArray().data(), Engine().SBoxes().data());
    return o;
}

// Pins the cipher loop to one path and a fixed thread count for as long as the benchmark runs. The
// destructor puts the thread count back to 0, the value the "auto" rows pass; the path pin is
// released afterwards by the member's own destructor.
struct Forced {
    Forced(detail::CipherPath path, unsigned threads) : loop(detail::Kernel::Cipher, path)
    {
        detail::ForceCipherThreads(threads);
    }
    ~Forced() { detail::ForceCipherThreads(0); }
    reference::ForcedPath loop;
};

// The buffer is enciphered in place, so each iteration enciphers the previous iteration's output.
// ClobberMemory keeps those writes from being dropped. The rate counts n bytes per iteration: 1000
// iterations at 4 MiB count as 4000 MiB.
void Cipher(benchmark::State& state, std::size_t n, detail::CipherPath path, unsigned threads, bool decrypt)
{
    // A path the processor cannot run is reported as a skipped row, not a failure. ReportRuns
    // drops error rows, so such a path is left out of the ratio table.
    if (!detail::CipherPathAvailable(path)) {
        state.SkipWithError("not on this processor");
        return;
    }
    auto buf = Random(n);
    Forced forced(path, threads);
    for (auto _ : state) {
        decrypt ? Engine().DecryptBuffer(buf) : Engine().EncryptBuffer(buf);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(n));
}

void OpenSslLoop(benchmark::State& state, std::size_t n, unsigned threads, bool decrypt)
{
    auto buf = Random(n);
    // Our output and OpenSSL's agree (same key schedule copied in).
    {
        // Both copies hold the same 4096 bytes, and Random always yields the same bytes for that
        // size. A mismatch stops this row before any OpenSSL figure is recorded.
        auto a = Random(4096), b = a;
        Engine().EncryptBuffer(a);
        OpenSsl().EncryptLoop(b.data(), b.size());
        if (a != b) {
            state.SkipWithError("OpenSSL's output differs from ours");
            return;
        }
    }
    auto run = [&](std::uint8_t* d, std::size_t size) {
        decrypt ? OpenSsl().DecryptLoop(d, size) : OpenSsl().EncryptLoop(d, size);
    };
    for (auto _ : state) {
        if (threads <= 1) {
            run(buf.data(), n);
        } else {
            // The half is rounded down to a multiple of the 8-byte block, so neither thread gets a
            // partial block; 64 MiB splits into 32 MiB plus 32 MiB. The spawned thread takes the
            // first half and the calling thread the rest. Each iteration starts its own thread, so
            // start-up cost is included in the time.
            const std::size_t half = (n / 2) & ~std::size_t(7);
            std::thread t(run, buf.data(), half);
            run(buf.data() + half, n - half);
            t.join();
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(n));
}

// The S-box loads of n bytes' blocks and nothing else, counted as the bytes they would encipher.
void LoadBound(benchmark::State& state, std::size_t n, detail::CipherPath path)
{
    if (!detail::CipherPathAvailable(path)) {
        state.SkipWithError("not on this processor");
        return;
    }
    // Plain and Auto fall through to the scalar load loop. The loop gets n / 8 blocks, for example
    // 128 for 1 KiB, and DoNotOptimize on its result keeps the loads from being removed.
    const auto loads = path == detail::CipherPath::Avx512 ? bench::LoadBoundAvx512
                       : path == detail::CipherPath::Avx2 ? bench::LoadBoundAvx2
                                                          : bench::LoadBoundScalar;
    for (auto _ : state)
        benchmark::DoNotOptimize(loads(Engine().SBoxes().data(), n / 8));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(n));
}

// The baseline for the encode, decode and checksum groups. Decode registers it at the armored
// length, so both rows count the same number of bytes.
void Memcpy(benchmark::State& state, std::size_t n)
{
    auto src = Random(n);
    std::vector<std::uint8_t> dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(n));
}

void EncodeTo(benchmark::State& state, std::size_t n, detail::ArmorPath path = detail::ArmorPath::Auto)
{
    if (!detail::ArmorPathAvailable(path)) {
        state.SkipWithError("not on this processor");
        return;
    }
    // The path is forced before anything else is encoded, and the guard keeps it forced for the
    // whole benchmark.
    reference::ForcedPath forced(detail::Kernel::Armor, path);
    auto src = Random(n);
    // The output buffer is sized and allocated once, outside the loop, so only encoding is timed.
    // The rate counts input bytes (n), not output characters.
    std::vector<char> out(TArmorBuffer::EncodedLength(n));
    for (auto _ : state) {
        benchmark::DoNotOptimize(TArmorBuffer::EncodeTo(src, out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(n));
}

// Unlike EncodeTo, each iteration builds a new string, so the difference between the ours_string
// and ours_to_buffer rows shows what allocation and the string cost.
void EncodeString(benchmark::State& state, std::size_t n)
{
    auto src = Random(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(TArmorBuffer::Encode(src));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(n));
}

// Decode's input is the armored text of n bytes; its rate counts the text's characters.
std::size_t ArmoredSize(std::size_t n)
{
    return TArmorBuffer::EncodedLength(n);
}

void Decode(benchmark::State& state, std::size_t n, detail::ArmorPath path = detail::ArmorPath::Auto)
{
    if (!detail::ArmorPathAvailable(path)) {
        state.SkipWithError("not on this processor");
        return;
    }
    reference::ForcedPath forced(detail::Kernel::Armor, path);
    // The text is encoded after the path is forced, so the input is produced by the same kernel
    // the row then decodes with.
    const std::string text = TArmorBuffer::Encode(Random(n));
    TArmorBuffer armor;
    for (auto _ : state) {
        auto got = armor.Decode(text);
        benchmark::DoNotOptimize(got.data());
        // A decoded length other than n ends the row with an error, so a kernel that drops or adds
        // bytes never gets a rate.
        if (got.size() != n) {
            state.SkipWithError("decode lost bytes");
            return;
        }
    }
    // The rate counts armored characters, matching decode/memcpy, which copies ArmoredSize(n)
    // bytes.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void Checksum(benchmark::State& state, std::size_t n, bool plain)
{
    auto src = Random(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(plain ? ContainerChecksumPlain(src) : ContainerChecksum(src));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(n));
}

// The same object is re-keyed with the same 28-byte password on every iteration. This row records
// no byte count, so RatioReporter leaves it out of the table.
void SetKey(benchmark::State& state)
{
    TBlowfish bf;
    const std::string pw = "correct horse battery staple";
    for (auto _ : state) {
        bf.SetKey(std::span(reinterpret_cast<const std::uint8_t*>(pw.data()), pw.size()));
        benchmark::DoNotOptimize(bf.PArray().data());
    }
    // Keying is what a password search pays per guess (one block more tells a wrong guess),
    // so the items/s of this row is the guesses one core makes a second.
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}

// The window estimates the password on every key typed: one estimate of a 64-character password
// must stay well under 5 ms.
void StrengthEstimate(benchmark::State& state)
{
    const std::string pw = "k7#Qv9$Lm2!Tz8&Rw4*Nb6@Xp1^Hd5(Gs3)Fj0+Yc7=Ue2?Ao9~Ki4|Pl8;Mn6:Wq";
    for (auto _ : state)
        benchmark::DoNotOptimize(strength::estimateBits(std::span(reinterpret_cast<const std::uint8_t*>(pw.data()), pw.size())));
    // Times are printed in microseconds, so the 5 ms limit shows as 5000 us per item.
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}

// Collects MB/s per (group, size, implementation) and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colour is used only when standard output is a terminal, so piped output stays plain text.
    RatioReporter() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const auto& run : reports) {
            // With --benchmark_repetitions the fastest repetition is kept (on a shared machine
            // the others mostly measure the neighbours); with
            // --benchmark_report_aggregates_only the median stands in for it.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // Error rows are dropped, as are aggregate rows other than the median, such as the
            // mean and standard deviation.
            if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median))
                continue;
            // Only rows with a byte rate enter the table; setkey and strength_estimate_64 have
            // none.
            const auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end())
                continue;
            // name: group/impl/size
            std::string name = run.benchmark_name();
            // The suffixes are checked in this order, so "encrypt/best_1t/64MiB/real_time_median"
            // first loses "_median" and then "/real_time", leaving "encrypt/best_1t/64MiB".
            for (const std::string suffix : {"_median", "_mean", "/real_time"})
                if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                    name.erase(name.size() - suffix.size());
            // A usable name needs at least two slashes. For "decode/sse2/16KiB", the text before
            // the first slash is the group (decode), the text after the last is the size (16KiB),
            // and what lies between is the implementation (sse2).
            const auto a = name.find('/'), b = name.rfind('/');
            if (a == std::string::npos || a == b)
                continue;
            // The CPU-time rate scales the wall-clock rate by real / cpu. For example, 1000 MB/s
            // with 2 us of wall time and 1 us of CPU time per iteration gives 2000 MB/s.
            const double real = run.GetAdjustedRealTime(), cpu = run.GetAdjustedCPUTime();
            Rate& rate = m_rates[name.substr(0, a)][name.substr(b + 1)][name.substr(a + 1, b - a - 1)];
            const double mbs = double(it->second) / 1e6;
            // Iteration rows keep the fastest rate seen. A median row fills a slot only while no
            // iteration row has reached it, and once any has, fromRepetitions blocks later
            // medians.
            if (median ? !rate.fromRepetitions : mbs > rate.real) {
                rate.real = mbs;
                rate.cpu = cpu > 0 ? mbs * real / cpu : 0;
            }
            rate.fromRepetitions = rate.fromRepetitions || !median;
        }
        ConsoleReporter::ReportRuns(reports);
    }

    void Finalize() override
    {
        // The usual console output is finished first, so the ratio table follows it.
        ConsoleReporter::Finalize();
        // The load bound is the fastest way of issuing the loads, whichever it is.
        for (auto& [size, byImpl] : m_rates["encrypt"]) {
            Rate bound;
            for (const char* impl : {"loads_scalar", "loads_avx2", "loads_avx512"}) {
                const auto it = byImpl.find(impl);
                if (it != byImpl.end() && it->second.real > bound.real)
                    bound.real = it->second.real;
                if (it != byImpl.end() && it->second.cpu > bound.cpu)
                    bound.cpu = it->second.cpu;
            }
            if (bound.real > 0)
                byImpl["load_bound"] = bound;
        }
        // The target is printed as given and is not checked against the measured ratio.
        struct Ratio { const char* group; const char* impl; const char* base; const char* target; };
        const std::vector<Ratio> ratios = {
            {"encrypt", "plain_1t", "openssl_1t", ""},
            {"encrypt", "scalar_1t", "openssl_1t", ">= 2"},
            {"encrypt", "avx2_1t", "openssl_1t", ">= 3.4"},
            {"encrypt", "avx512_1t", "openssl_1t", ">= 3.4"},
            {"encrypt", "best_1t", "openssl_1t", ">= 3.4"},
            {"encrypt", "best_1t", "load_bound", ">= 0.5"},
            {"encrypt", "scalar_1t", "load_bound", ""},
            {"encrypt", "avx2_1t", "load_bound", ""},
            {"encrypt", "avx512_1t", "load_bound", ""},
            {"encrypt", "loads_scalar", "load_bound", ""},
            {"encrypt", "loads_avx2", "load_bound", ""},
            {"encrypt", "loads_avx512", "load_bound", ""},
            {"encrypt", "best_2t", "openssl_1t", ">= 6.5"},
            {"encrypt", "best_2t", "openssl_2t", ""},
            {"encrypt", "auto", "openssl_1t", ""},
            {"decrypt", "best_1t", "openssl_1t", ">= 3.4"},
            {"decrypt", "auto", "openssl_1t", ""},
            {"encode", "ours_to_buffer", "memcpy", ">= 0.4"},
            {"encode", "ours_string", "memcpy", ""},
            {"encode", "scalar", "memcpy", ""},
            {"encode", "sse2", "memcpy", ""},
            {"encode", "avx2", "memcpy", ""},
            {"encode", "avx512", "memcpy", ""},
            {"decode", "ours", "memcpy", ">= 0.3"},
            {"decode", "scalar", "memcpy", ""},
            {"decode", "sse2", "memcpy", ""},
            {"decode", "avx2", "memcpy", ""},
            {"decode", "avx512", "memcpy", ""},
            {"checksum", "ours", "memcpy", ">= 1"},
            {"checksum", "plain", "memcpy", ""},
        };
        std::printf("\nMB/s by wall-clock time, fastest of the repetitions (--benchmark_repetitions=N; the median\n"
                    "with --benchmark_report_aggregates_only); the cpu ratio uses the calling thread's CPU time\n"
                    "instead (meaningless for the threaded figures).\n");
        std::printf("\n| figure | base | size | ours MB/s | base MB/s | ratio | cpu ratio | target |\n");
        std::printf("|---|---|---|---:|---:|---:|---:|---|\n");
        for (const auto& r : ratios) {
            for (std::size_t n : kSizes) {
                // The operator[] lookups add empty maps for a missing group or size, and the find
                // calls then skip those pairs.
                const auto& bySize = m_rates[r.group][SizeName(n)];
                const auto ours = bySize.find(r.impl), base = bySize.find(r.base);
                if (ours == bySize.end() || base == bySize.end())
                    continue;
                // Any row with "2t" in the implementation or base, and the "auto" row, which may
                // use more threads, shows "-": its CPU time covers only the calling thread.
                const bool threaded = std::string(r.impl).find("2t") != std::string::npos ||
                                      std::string(r.impl) == "auto" || std::string(r.base).find("2t") != std::string::npos;
                char cpuRatio[32] = "-";
                if (!threaded && base->second.cpu > 0)
                    std::snprintf(cpuRatio, sizeof cpuRatio, "%.2f", ours->second.cpu / base->second.cpu);
                std::printf("| %s %s | %s | %s | %.0f | %.0f | %.2f | %s | %s |\n", r.group, r.impl, r.base,
                            SizeName(n).c_str(), ours->second.real, base->second.real,
                            ours->second.real / base->second.real, cpuRatio, r.target);
            }
        }
        const detail::CpuFeatures& cpu = detail::ProcessorFeatures();
        const detail::CipherLoopRow* row = detail::MeasuredCipherRow(cpu);
        std::printf("\nselected cipher loop: %s%s (processor family %u model %u, %s), armor kernels: %s, "
                    "hardware threads: %u\n",
                    detail::CodePathName(detail::SelectedCipherPath()),
                    detail::CombinedTablePays(cpu, detail::SelectedCipherPath()) ? " with the combined table" : "",
                    cpu.family, cpu.model, row ? "its row in the table" : "not in the table: the widest loop",
                    detail::CodePathName(detail::SelectedArmorPath()), std::thread::hardware_concurrency());
        std::fflush(stdout);
    }

private:
    struct Rate {
        double real = 0, cpu = 0;  // MB/s of the fastest repetition (or the median)
        bool fromRepetitions = false;
    };
    // Rates are keyed by group, then size name, then implementation, which is the order ReportRuns
    // fills them in.
    std::map<std::string, std::map<std::string, std::map<std::string, Rate>>> m_rates;
};

// What two threads of the cipher wait for, at 64 MiB: the start of the second thread, and at
// the join the time one half ends before the other. The halves are run here the way the
// cipher splits a buffer (the calling thread takes the second), each timed on its own thread.
void ReportThreadWaits()
{
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    constexpr std::size_t n = std::size_t(64) << 20;
    auto buf = Random(n);
    TBlowfish& bf = Engine();
    // The thread start-up cost is the smallest of 200 launches, measured from just before the
    // thread is constructed to the first line of its body, in microseconds.
    double spawn = 1e9;
    for (int i = 0; i < 200; ++i) {
        const auto start = Clock::now();
        Clock::time_point began;
        std::thread t([&] { began = Clock::now(); });
        t.join();
        spawn = std::min(spawn, std::chrono::duration<double, std::micro>(began - start).count());
    }
    // The starting value of 1e9 makes any real measurement smaller on the first comparison.
    double whole = 1e9, half = 1e9, two = 1e9, waitBest = 1e9, firstEnd = 0, secondEnd = 0, manual = 1e9;
    for (int round = 0; round < 5; ++round) {
        // Each round pins the cipher to one thread, so neither the whole-buffer call nor the two
        // halves of the split by hand divide their work again.
        Forced one(detail::CipherPath::Auto, 1);
        auto start = Clock::now();
        bf.EncryptBuffer(buf);
        whole = std::min(whole, ms(Clock::now() - start));
        start = Clock::now();
        bf.EncryptBuffer(std::span(buf).first(n / 2));
        half = std::min(half, ms(Clock::now() - start));
        // The split by hand: each half's end, measured from the common start.
        start = Clock::now();
        Clock::time_point endA, endB;
        std::thread worker([&] {
            bf.EncryptBuffer(std::span(buf).first(n / 2));
            endA = Clock::now();
        });
        bf.EncryptBuffer(std::span(buf).subspan(n / 2));
        endB = Clock::now();
        worker.join();
        const double total = ms(Clock::now() - start);
        // The end times are taken from the fastest split round, so the printed wait belongs to the
        // same round as the printed total.
        if (total < manual) {
            manual = total;
            firstEnd = ms(endA - start);
            secondEnd = ms(endB - start);
            waitBest = std::abs(firstEnd - secondEnd);
        }
    }
    {
        // Only this block lets the cipher split a buffer over two threads itself; the guard
        // restores the count when the block ends.
        Forced forced(detail::CipherPath::Auto, 2);
        for (int round = 0; round < 5; ++round) {
            const auto start = Clock::now();
            bf.EncryptBuffer(buf);
            two = std::min(two, ms(Clock::now() - start));
        }
    }
    std::printf("cipher threads at 64 MiB (best of 5, loop %s): one thread %.1f ms, one thread on half %.1f ms, "
                "two threads %.1f ms (%.2fx one); start of a thread %.0f us; split by hand %.1f ms, the halves end "
                "after %.1f and %.1f ms, so the join waits %.1f ms\n",
                detail::CodePathName(detail::SelectedCipherPath()), whole, half, two, whole / two, spawn, manual,
                firstEnd, secondEnd, waitBest);
    std::fflush(stdout);
}

void RegisterAll()
{
    using P = detail::CipherPath;
    // UseRealTime appends "/real_time" to each name, which ReportRuns removes again. Names must
    // follow group/impl/size so the table can find them.
    auto reg = [](const std::string& name, auto fn) {
        return benchmark::RegisterBenchmark(name.c_str(), fn)->UseRealTime()->Unit(benchmark::kMicrosecond);
    };
    for (std::size_t n : kSizes) {
        const std::string s = SizeName(n);
        reg("encrypt/openssl_1t/" + s, [n](benchmark::State& st) { OpenSslLoop(st, n, 1, false); });
        reg("encrypt/openssl_2t/" + s, [n](benchmark::State& st) { OpenSslLoop(st, n, 2, false); });
        reg("encrypt/loads_scalar/" + s, [n](benchmark::State& st) { LoadBound(st, n, P::Scalar); });
        reg("encrypt/loads_avx2/" + s, [n](benchmark::State& st) { LoadBound(st, n, P::Avx2); });
        reg("encrypt/loads_avx512/" + s, [n](benchmark::State& st) { LoadBound(st, n, P::Avx512); });
        reg("encrypt/plain_1t/" + s, [n](benchmark::State& st) { Cipher(st, n, P::Plain, 1, false); });
        reg("encrypt/scalar_1t/" + s, [n](benchmark::State& st) { Cipher(st, n, P::Scalar, 1, false); });
        reg("encrypt/avx2_1t/" + s, [n](benchmark::State& st) { Cipher(st, n, P::Avx2, 1, false); });
        reg("encrypt/avx512_1t/" + s, [n](benchmark::State& st) { Cipher(st, n, P::Avx512, 1, false); });
        reg("encrypt/best_1t/" + s, [n](benchmark::State& st) { Cipher(st, n, P::Auto, 1, false); });
        reg("encrypt/best_2t/" + s, [n](benchmark::State& st) { Cipher(st, n, P::Auto, 2, false); });
        // A thread count of 0 leaves the choice to the cipher, as a normal caller gets it.
        reg("encrypt/auto/" + s, [n](benchmark::State& st) { Cipher(st, n, P::Auto, 0, false); });
        reg("decrypt/openssl_1t/" + s, [n](benchmark::State& st) { OpenSslLoop(st, n, 1, true); });
        reg("decrypt/best_1t/" + s, [n](benchmark::State& st) { Cipher(st, n, P::Auto, 1, true); });
        reg("decrypt/auto/" + s, [n](benchmark::State& st) { Cipher(st, n, P::Auto, 0, true); });
    }
    for (std::size_t n : kSizes) {
        const std::string s = SizeName(n);
        reg("encode/memcpy/" + s, [n](benchmark::State& st) { Memcpy(st, n); });
        reg("encode/ours_to_buffer/" + s, [n](benchmark::State& st) { EncodeTo(st, n); });
        reg("encode/ours_string/" + s, [n](benchmark::State& st) { EncodeString(st, n); });
        using A = detail::ArmorPath;
        reg("encode/scalar/" + s, [n](benchmark::State& st) { EncodeTo(st, n, A::Scalar); });
        reg("encode/sse2/" + s, [n](benchmark::State& st) { EncodeTo(st, n, A::Sse2); });
        reg("encode/avx2/" + s, [n](benchmark::State& st) { EncodeTo(st, n, A::Avx2); });
        reg("encode/avx512/" + s, [n](benchmark::State& st) { EncodeTo(st, n, A::Avx512); });
        // The decode baseline copies the armored length rather than n, matching the characters
        // counted by the decode rows.
        reg("decode/memcpy/" + s, [n](benchmark::State& st) { Memcpy(st, ArmoredSize(n)); });
        reg("decode/ours/" + s, [n](benchmark::State& st) { Decode(st, n); });
        reg("decode/scalar/" + s, [n](benchmark::State& st) { Decode(st, n, A::Scalar); });
        reg("decode/sse2/" + s, [n](benchmark::State& st) { Decode(st, n, A::Sse2); });
        reg("decode/avx2/" + s, [n](benchmark::State& st) { Decode(st, n, A::Avx2); });
        reg("decode/avx512/" + s, [n](benchmark::State& st) { Decode(st, n, A::Avx512); });
        reg("checksum/memcpy/" + s, [n](benchmark::State& st) { Memcpy(st, n); });
        reg("checksum/ours/" + s, [n](benchmark::State& st) { Checksum(st, n, false); });
        reg("checksum/plain/" + s, [n](benchmark::State& st) { Checksum(st, n, true); });
    }
    // setkey and strength_estimate_64 have no size and no byte rate, so they appear only in the
    // console output.
    benchmark::RegisterBenchmark("setkey", SetKey)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("strength_estimate_64", StrengthEstimate)->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char** argv)
{
    // --thread_waits: also time what the cipher threads wait for (several seconds of work).
    bool threadWaits = false;
    // The flag is removed from argv before benchmark::Initialize runs, since
    // ReportUnrecognizedArguments would otherwise reject it and exit with 1. The remaining
    // arguments are moved down to fill the gap.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--thread_waits")
            threadWaits = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // Registration comes before Initialize. The --benchmark_filter given on the command line is
    // applied when the benchmarks are run.
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The thread-wait figures are printed after the benchmarks and the ratio table have finished.
    if (threadWaits)
        ReportThreadWaits();
    return 0;
}
