// SPDX-License-Identifier: GPL-3.0-or-later
// The time of diagnosing and mending armored text with one digit lost in a middle line, for a
// message carrying a 1 MiB and a 20 MiB attachment, beside a plain Decode and decipher of the
// same text (what every decrypt costs before the check) and the diagnosis in pieces (no mend);
// and the longest search for one changed digit. Each figure is the fastest of N runs
// (the machine is shared); the median is shown beside it.
//
//   zelmarin_bench_repair [repetitions, default 5]
#include "crypto/armor.h"
#include "crypto/blowfish.h"
#include "crypto/container.h"
#include "PackContainer.h"
#include "crypto/diagnosis.h"
#include "crypto/diagnosis_stream.h"
#include "reference.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zelmarin;
using zelmarin::reference::Keyed;

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
    double best = 0;
    double median = 0;
};

template <typename Run>
Timing Measure(int repetitions, Run run)
{
    std::vector<double> ms;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = Clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

void RunSize(std::size_t mib, int repetitions)
{
    std::vector<ContainerFile> files{{"attachment.bin", std::vector<std::uint8_t>(mib << 20)}};
    std::mt19937 random{std::uint32_t(mib)};
    for (auto& b : files[0].bytes)
        b = std::uint8_t(random());
    const std::string letter = "The figures are attached.\r\n";
    std::vector<std::uint8_t> container =
        PackContainer({reinterpret_cast<const std::uint8_t*>(letter.data()), letter.size()}, files);
    const auto keyed = Keyed("benchmark password");
    TBlowfish& cipher = *keyed;
    cipher.EncryptBuffer(container);
    std::string armor = TArmorBuffer::Encode(container);

    // A digit lost in the middle line: 44 characters to a line after the two banner lines.
    const std::size_t lines = container.size() / 21;
    const std::size_t at = TArmorBuffer::kHeader.size() + 44 * (lines / 2) + 17;
    armor.erase(at, 1);

    const Timing plain = Measure(repetitions, [&] {
        TArmorBuffer buffer;
        const std::span<std::uint8_t> decoded = buffer.Decode(armor);
        cipher.DecryptBuffer(decoded);
        if (UnpackContainer(decoded).checksumOk)
            throw std::logic_error("the damaged message passed its check");
    });
    const Timing repair = Measure(repetitions, [&] {
        const Diagnosis d = DiagnoseArmor(armor, cipher);
        if (!d.repair)
            throw std::logic_error("the lost digit was not mended");
    });
    // What zelmarin-cli does above kMendedTextBytes: the same damage named, read in pieces.
    const Timing pieces = Measure(repetitions, [&] {
        ArmorDiagnosisStream stream(cipher);
        for (std::size_t from = 0; from < armor.size(); from += 256 * 1024)
            stream.Feed(std::string_view(armor).substr(from, 256 * 1024));
        if (stream.Finish().kind != DiagnosisKind::DamagedLine)
            throw std::logic_error("the lost digit was not found in pieces");
    });
    std::printf("repair/%zuMiB: one lost digit mended in %.1f ms (median %.1f ms); plain decode + decipher "
                "%.1f ms (median %.1f ms); ratio %.2f; named in 256 KiB pieces in %.1f ms (median %.1f ms)\n",
                mib, repair.best, repair.median, plain.best, plain.median, repair.best / plain.best, pieces.best,
                pieces.median);
}

// The search for one changed digit at its largest: a message of kChangedDigitSearchBytes with two
// digits changed, so that every candidate is tried and none is taken.
void RunChangedDigitSearch(int repetitions)
{
    std::string letter(kChangedDigitSearchBytes - 4 - 2 - 7, 'x');
    std::vector<std::uint8_t> container =
        PackContainer({reinterpret_cast<const std::uint8_t*>(letter.data()), letter.size()}, {});
    const auto keyed = Keyed("benchmark password");
    TBlowfish& cipher = *keyed;
    cipher.EncryptBuffer(container);
    std::string armor = TArmorBuffer::Encode(container);
    for (const std::size_t line : {100u, 2000u}) {
        char& digit = armor[TArmorBuffer::kHeader.size() + 44 * line + 5];
        digit = digit == '7' ? '8' : '7';
    }
    const Timing search = Measure(repetitions, [&] {
        const Diagnosis d = DiagnoseArmor(armor, cipher);
        if (d.kind != DiagnosisKind::DamagedNotLocated || d.repair)
            throw std::logic_error("two changed digits were taken for one");
    });
    std::printf("changed-digit/%zuKiB: every candidate tried in %.1f ms (median %.1f ms)\n",
                kChangedDigitSearchBytes >> 10, search.best, search.median);
}

} // namespace

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    for (const std::size_t mib : {1u, 20u})
        RunSize(mib, repetitions);
    RunChangedDigitSearch(repetitions);
    return 0;
}
