// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Plain, obviously-correct readings of the cipher's buffer loop and of the armor decoder, one
// step at a time. The tests and the fuzzers compare every fast path with these, and drive the
// piece-by-piece forms through the helpers below.

#include "crypto/armor_kernels.h"
#include "crypto/armor_stream.h"
#include "crypto/blowfish.h"
#include "crypto/container_stream.h"
#include "crypto/cpu_features.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelmarin::reference {

// Every whole 8-byte block through EncryptBlock / DecryptBlock, little-endian halves.
inline std::vector<std::uint8_t> OneByOne(const TBlowfish& bf, std::vector<std::uint8_t> data, bool decrypt)
{
    for (std::size_t k = 0; k + 8 <= data.size(); k += 8) {
        std::uint32_t l = 0, r = 0;
        for (int i = 3; i >= 0; --i) {
            l = (l << 8) | data[k + i];
            r = (r << 8) | data[k + 4 + i];
        }
        decrypt ? bf.DecryptBlock(l, r) : bf.EncryptBlock(l, r);
        for (int i = 0; i < 4; ++i) {
            data[k + i] = std::uint8_t(l >> (8 * i));
            data[k + 4 + i] = std::uint8_t(r >> (8 * i));
        }
    }
    return data;
}

// TArmorBuffer::Decode, character by character: the digits between the banners (or of the
// whole text when they are missing), two to a byte. False when fewer than two digits.
inline bool ReferenceDecode(std::string_view text, std::vector<std::uint8_t>& out)
{
    std::string buf(text.substr(0, text.find('\0')));
    const std::size_t n = buf.size();
    std::size_t start = 0, end = n, i = 0;
    auto allOf = [&](std::size_t at, char c) {
        if (n - at < 8) return false;
        for (std::size_t k = 0; k < 8; ++k)
            if (buf[at + k] != c) return false;
        return true;
    };
    while (i < n) {
        if (buf[i] == '>' && allOf(i, '>')) { start = i + 8; i += 8; }
        else if (buf[i] == '<' && allOf(i, '<')) { end = i; break; }
        else ++i;
    }
    std::string digits;
    for (std::size_t k = start; k < end; ++k)
        if ((buf[k] >= '0' && buf[k] <= '9') || (buf[k] >= 'A' && buf[k] <= 'F'))
            digits += buf[k];
    if (digits.size() < 2) return false;
    auto v = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    out.clear();
    for (std::size_t k = 0; k + 1 < digits.size(); k += 2)
        out.push_back(std::uint8_t(v(digits[k]) * 16 + v(digits[k + 1])));
    return true;
}

// The container's checksum one word at a time, as the format describes it: the XOR of the
// little-endian 32-bit words, each XORed with its index; a trailing part word is left out.
inline std::uint32_t ContainerChecksumPlain(std::span<const std::uint8_t> bytes)
{
    std::uint32_t c = 0;
    for (std::size_t k = 0; k < bytes.size() / 4; ++k) {
        const std::uint8_t* w = bytes.data() + 4 * k;
        c ^= (std::uint32_t(w[0]) | std::uint32_t(w[1]) << 8 | std::uint32_t(w[2]) << 16 | std::uint32_t(w[3]) << 24)
             ^ std::uint32_t(k);
    }
    return c;
}

// A cipher keyed with a password given as text (held by pointer: a key schedule is not copied).
inline std::unique_ptr<TBlowfish> Keyed(std::string_view password)
{
    auto cipher = std::make_unique<TBlowfish>();
    cipher->SetKey({reinterpret_cast<const std::uint8_t*>(password.data()), password.size()});
    return cipher;
}

// The armor loops this processor has, the character path first.
inline std::vector<detail::ArmorPath> ArmorPaths()
{
    std::vector<detail::ArmorPath> paths;
    for (auto p : {detail::ArmorPath::Scalar, detail::ArmorPath::Sse2, detail::ArmorPath::Avx2,
                   detail::ArmorPath::Avx512, detail::ArmorPath::Simd128})
        if (detail::ArmorPathAvailable(p))
            paths.push_back(p);
    return paths;
}

// Forces one loop for as long as it lives: a failed check that leaves early must not leave
// the loop forced for whatever runs next.
struct ForcedPath {
    ForcedPath(detail::Kernel kernel, detail::CodePath path) : kernel(kernel) { detail::ForceCodePath(kernel, path); }
    ~ForcedPath() { detail::ForceCodePath(kernel, detail::CodePath::Auto); }
    ForcedPath(const ForcedPath&) = delete;
    ForcedPath& operator=(const ForcedPath&) = delete;
    detail::Kernel kernel;
};

// Feeds the text to the piece-by-piece decoder as a reader would: each piece after what the
// last one left over, pieceSize(k) characters of new text in piece k. Nothing when a step leaves
// more than 7 characters over, or any at the end: the decoder promises both.
inline std::optional<std::vector<std::uint8_t>> StreamDecode(std::string_view text,
                                                             const std::function<std::size_t(std::size_t)>& pieceSize)
{
    ArmorStreamDecoder decoder;
    std::vector<std::uint8_t> out;
    std::string carry;
    std::size_t at = 0, k = 0;
    do {
        const std::size_t size = at < text.size() ? std::min(text.size() - at, pieceSize(k++)) : 0;
        const std::string piece = carry + std::string(text.substr(at, size));
        at += size;
        const bool last = at == text.size();
        std::vector<std::uint8_t> room(ArmorStreamDecoder::OutputRoom(piece.size()));
        const auto step = decoder.Feed(piece, room.data(), last);
        if (piece.size() - step.consumed > 7 || (last && step.consumed != piece.size()))
            return std::nullopt;
        if (step.restarted)
            out.clear();
        out.insert(out.end(), room.begin(), room.begin() + std::ptrdiff_t(step.bytes));
        carry = piece.substr(step.consumed);
    } while (at < text.size());
    return out;
}

// What the piece-by-piece container walk hands over, in the shape of UnpackContainer's records.
struct Collector : RecordSink {
    struct Record {
        bool text;
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Record> records;
    bool inFile = false;
    bool badDrop = false;  // a file cut that was not open, or cut after more bytes than it had
    struct Cut {
        std::string name;
        std::uint32_t size;
        std::vector<std::uint8_t> bytes;
    };
    std::optional<Cut> cut;
    void BeginText() override { records.push_back({true, {}, {}}); }
    void TextBytes(std::span<const std::uint8_t> b) override
    {
        records.back().bytes.insert(records.back().bytes.end(), b.begin(), b.end());
    }
    void BeginFile(std::string_view name, std::uint32_t) override
    {
        records.push_back({false, std::string(name), {}});
        inFile = true;
    }
    void FileBytes(std::span<const std::uint8_t> b) override { TextBytes(b); }
    void EndFile() override { inFile = false; }
    void FileCut(std::uint32_t arrived, std::uint32_t size) override
    {
        badDrop = badDrop || !inFile || arrived >= size || arrived != records.back().bytes.size();
        cut = Cut{records.back().name, size, std::move(records.back().bytes)};
        records.pop_back();
        inFile = false;
    }
};

// Whether the piece-by-piece walk reported a cut file as the whole walk did: the same name and
// size in its result, and the bytes that arrived handed to the sink.
inline bool SameCut(const Collector& sink, const UnpackResult& streamed, const UnpackResult& whole)
{
    if (!whole.cutFile)
        return !streamed.cutFile && !sink.cut;
    const CutFile& want = *whole.cutFile;
    return streamed.cutFile && sink.cut && streamed.cutFile->name == want.name && streamed.cutFile->size == want.size &&
           streamed.cutFile->bytes.empty() && sink.cut->name == want.name && sink.cut->size == want.size &&
           std::equal(want.bytes.begin(), want.bytes.end(), sink.cut->bytes.begin(), sink.cut->bytes.end());
}

} // namespace zelmarin::reference
