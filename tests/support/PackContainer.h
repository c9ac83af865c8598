#pragma once

// Containers built from data already in memory, for tests, benchmarks and fuzzers. The
// programs themselves fill a ContainerWriter straight from the files, in storage that wipes
// itself; test data needs no such care and comes back as a plain vector.

#include "crypto/container.h"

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

} // namespace zelmarin
