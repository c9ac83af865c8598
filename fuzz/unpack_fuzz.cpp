// SPDX-License-Identifier: GPL-3.0-or-later
// Deciphering and unpacking arbitrary data: every record lies within the data, the walk
// follows the decided rules, the piece-by-piece walk finds the same (the part of a cut file
// included), and every name made safe stays inside its folder.
#include "driver.h"

#include "crypto/blowfish.h"
#include "crypto/container.h"
#include "crypto/container_stream.h"
#include "reference.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace zelmarin::fuzz {

namespace {

// The same data fed in pieces of 1 to 64 bytes, their sizes taken from the data itself.
void CheckStreamedUnpack(std::span<const std::uint8_t> data, const UnpackResult& want)
{
    reference::Collector sink;
    ContainerUnpacker unpacker(sink);
    for (std::size_t at = 0, k = 0; at < data.size(); ++k) {
        const std::size_t size = std::min<std::size_t>(data.size() - at, 1 + data[k % data.size()] % 64);
        unpacker.Feed(data.subspan(at, size));
        at += size;
    }
    const UnpackResult got = unpacker.Finish();
    FUZZ_CHECK(got.checksumOk == want.checksumOk && got.reachedEnd == want.reachedEnd &&
               got.tooManyFiles == want.tooManyFiles && sink.records.size() == want.records.size() &&
               !sink.badDrop && reference::SameCut(sink, got, want));
    for (std::size_t i = 0; i < want.records.size(); ++i) {
        const auto& w = want.records[i];
        const auto& g = sink.records[i];
        FUZZ_CHECK(g.text == (w.kind == UnpackedRecord::Kind::Text) && (g.text || g.name == w.name));
        FUZZ_CHECK(std::equal(w.bytes.begin(), w.bytes.end(), g.bytes.begin(), g.bytes.end()));
    }
}

void CheckUnpack(std::span<const std::uint8_t> data)
{
    const UnpackResult r = UnpackContainer(data);
    CheckStreamedUnpack(data, r);
    if (data.size() < 4) {
        FUZZ_CHECK(!r.checksumOk && r.records.empty());
        return;
    }
    // A cut file holds the end of the data: fewer bytes than its size promised.
    if (r.cutFile)
        FUZZ_CHECK(!r.reachedEnd && r.cutFile->bytes.size() < r.cutFile->size &&
                   r.cutFile->bytes.data() + r.cutFile->bytes.size() == data.data() + data.size());
    std::size_t previousEnd = 4;
    for (const auto& rec : r.records) {
        if (!rec.bytes.empty()) {
            FUZZ_CHECK(rec.bytes.data() >= data.data() + previousEnd);
            FUZZ_CHECK(rec.bytes.data() + rec.bytes.size() <= data.data() + data.size());
            previousEnd = std::size_t(rec.bytes.data() + rec.bytes.size() - data.data());
        }
        if (rec.kind == UnpackedRecord::Kind::File) {
            FUZZ_CHECK(rec.name.find('\0') == std::string::npos);
            const std::string safe = SafeFileName(rec.name);
            FUZZ_CHECK(!safe.empty() && safe != "." && safe != "..");
            FUZZ_CHECK(safe.find_first_of("/\\:<>\"|?*") == std::string::npos);
            for (unsigned char c : safe)
                FUZZ_CHECK(c >= 0x20 && c != 0x7F);
            FUZZ_CHECK(SafeFileName(safe) == safe);
            // No direction override or invisible format character is left (U+200B..U+200F,
            // U+202A..U+202E, U+2066..U+2069, U+FEFF in UTF-8).
            for (const auto& [middle, first, last] : {std::tuple{0x80, 0x8B, 0x8F}, {0x80, 0xAA, 0xAE}, {0x81, 0xA6, 0xA9}})
                for (int trail = first; trail <= last; ++trail)
                    FUZZ_CHECK(safe.find(std::string{'\xE2', char(middle), char(trail)}) == std::string::npos);
            FUZZ_CHECK(safe.find("\xEF\xBB\xBF") == std::string::npos);
        } else {
            for (auto b : rec.bytes)
                FUZZ_CHECK(b != 0);
        }
    }
    // A container read whole holds, in its first four bytes, the checksum of all after them.
    if (r.checksumOk && r.reachedEnd && data.size() >= kEmptyContainerSize) {
        FUZZ_CHECK(ContainerChecksum(data.subspan(4)) ==
                   (std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16 |
                    std::uint32_t(data[3]) << 24));
    }
}

} // namespace

void FuzzOne(std::span<const std::uint8_t> data)
{
    // The data as a deciphered container (the structure the walk sees directly).
    CheckUnpack(data);
    // The data as an enciphered container: the first byte gives the password length.
    if (data.empty())
        return;
    const std::size_t n = std::min<std::size_t>(data[0] % 16, data.size() - 1);
    TBlowfish bf;
    bf.SetKey(data.subspan(1, n));
    std::vector<std::uint8_t> buffer(data.begin() + 1 + n, data.end());
    bf.DecryptBuffer(buffer);
    CheckUnpack(buffer);
}

} // namespace zelmarin::fuzz
