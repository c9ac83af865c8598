// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Containers built from data already in memory, for tests, benchmarks and fuzzers. The
// programs themselves fill a ContainerWriter straight from the files, in storage that wipes
// itself; test data needs no such care and comes back as a plain vector.

#include "crypto/container.h"
#include "crypto/little_endian.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace zelmarin {

struct ContainerFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

inline std::vector<std::uint8_t> PackContainer(std::span<const std::uint8_t> text, std::span<const ContainerFile> files,
                                               const FillerSource& filler = RandomFiller)
{
    std::vector<std::string> names;
    std::vector<std::uint64_t> sizes;
    for (const ContainerFile& file : files) {
        names.push_back(file.name);
        sizes.push_back(file.bytes.size());
    }
    ContainerWriter writer(text, names, sizes);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::span<std::uint8_t> place = writer.FileBytes(i);
        if (!place.empty())
            std::memcpy(place.data(), files[i].bytes.data(), place.size());
    }
    const SecretBytes container = writer.Finish(filler);
    return {container.begin(), container.end()};
}

// Filler of zero bytes, so that a container comes out the same on every run.
inline void ZeroFiller(std::span<std::uint8_t> out)
{
    std::fill(out.begin(), out.end(), std::uint8_t{0});
}

// The body after the 4-byte little-endian checksum that a container starts with.
inline std::vector<std::uint8_t> WithChecksum(std::span<const std::uint8_t> body, std::uint32_t checksum)
{
    std::vector<std::uint8_t> out(4 + body.size());
    detail::Store32(out.data(), checksum);
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

inline std::vector<std::uint8_t> WithChecksum(std::span<const std::uint8_t> body)
{
    return WithChecksum(body, ContainerChecksum(body));
}

// Writes the checksum of a container built by hand into its first four bytes.
inline void StoreChecksum(std::vector<std::uint8_t>& container)
{
    detail::Store32(container.data(), ContainerChecksum(std::span(container).subspan(4)));
}

} // namespace zelmarin
