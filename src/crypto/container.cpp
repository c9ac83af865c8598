// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/container.h"

#include "crypto/codepage.h"
#include "crypto/little_endian.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <stdexcept>
#include <utility>

#if defined(__wasm__)
#include <wasm_simd128.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelmarin {

namespace {

constexpr std::uint64_t kMaxFileSize = std::uint64_t(std::numeric_limits<std::int32_t>::max());

} // namespace

// XOR of 0, 1, ..., m.
constexpr std::uint64_t XorUpTo(std::uint64_t m)
{
    switch (m % 4) {
    case 0: return m;
    case 1: return 1;
    case 2: return m + 1;
    default: return 0;
    }
}

std::uint32_t XorOfIndices(std::uint64_t words)
{
    return words == 0 ? 0 : std::uint32_t(XorUpTo(words - 1));
}

// In WebAssembly the vector loop is the 128-bit one (every engine the web page is for has it).
#if defined(__wasm__)
__attribute__((target("simd128")))
#endif
std::uint32_t XorOfWords(std::span<const std::uint8_t> bytes)
{
    // The words are XORed 64 bytes at a time.
    const std::size_t words = bytes.size() / 4;
    const std::uint8_t* p = bytes.data();
    std::size_t k = 0;
    std::uint32_t c = 0;
#if defined(__wasm__)
    v128_t a0 = wasm_i32x4_splat(0), a1 = a0, a2 = a0, a3 = a0;
    for (; k + 16 <= words; k += 16, p += 64) {
        a0 = wasm_v128_xor(a0, wasm_v128_load(p));
        a1 = wasm_v128_xor(a1, wasm_v128_load(p + 16));
        a2 = wasm_v128_xor(a2, wasm_v128_load(p + 32));
        a3 = wasm_v128_xor(a3, wasm_v128_load(p + 48));
    }
    const v128_t x = wasm_v128_xor(wasm_v128_xor(a0, a1), wasm_v128_xor(a2, a3));
    c = wasm_i32x4_extract_lane(x, 0) ^ wasm_i32x4_extract_lane(x, 1) ^ wasm_i32x4_extract_lane(x, 2) ^
        wasm_i32x4_extract_lane(x, 3);  // WebAssembly is little-endian
#elif defined(__SSE2__)
    __m128i a0 = _mm_setzero_si128(), a1 = a0, a2 = a0, a3 = a0;
    for (; k + 16 <= words; k += 16, p += 64) {
        a0 = _mm_xor_si128(a0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        a1 = _mm_xor_si128(a1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
        a2 = _mm_xor_si128(a2, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
        a3 = _mm_xor_si128(a3, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
    }
    const __m128i x = _mm_xor_si128(_mm_xor_si128(a0, a1), _mm_xor_si128(a2, a3));
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), x);  // x86 is little-endian
    c = lanes[0] ^ lanes[1] ^ lanes[2] ^ lanes[3];
#endif
    for (; k < words; ++k, p += 4)
        c ^= detail::Load32(p);
    return c;
}

std::uint32_t ContainerChecksum(std::span<const std::uint8_t> bytes)
{
    // XOR over k of (w_k XOR k) = (XOR of every word) XOR (XOR of 0 .. W-1), the indices
    // taken as 32-bit values.
    const std::size_t words = bytes.size() / 4;
    return words == 0 ? 0 : XorOfWords(bytes) ^ XorOfIndices(words);
}

void RandomFiller(std::span<std::uint8_t> out)
{
    static thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(byte(generator));
}

std::string TextRecordHead()
{
    return std::string(1, char(kTextTag));
}

std::string FileRecordHead(std::string_view name, std::uint32_t size)
{
    std::string head(1, char(kFileTag));
    head.append(name);
    head.push_back('\0');
    std::array<std::uint8_t, 4> le{};
    detail::Store32(le.data(), size);
    head.append(le.begin(), le.end());
    return head;
}

std::uint64_t ContainerSize(std::uint64_t textBytes, std::span<const std::string> fileNames,
                            std::span<const std::uint64_t> fileSizes)
{
    std::uint64_t total = kEmptyContainerSize + TextRecordSize(textBytes);
    for (std::size_t i = 0; i < fileNames.size() && i < fileSizes.size(); ++i)
        total += FileRecordSize(fileNames[i].size(), fileSizes[i]);
    return total;
}

ContainerWriter::ContainerWriter(std::span<const std::uint8_t> text, std::span<const std::string> fileNames,
                                 std::span<const std::uint64_t> fileSizes)
{
    if (fileNames.size() != fileSizes.size())
        throw std::invalid_argument("ContainerWriter: one size per file name is needed");
    if (std::find(text.begin(), text.end(), std::uint8_t{0}) != text.end())
        throw std::invalid_argument("ContainerWriter: the text holds a zero byte");
    for (std::size_t i = 0; i < fileNames.size(); ++i) {
        if (fileSizes[i] == 0)
            continue;
        if (fileSizes[i] > kMaxFileSize)
            throw std::length_error("ContainerWriter: attachment \"" + fileNames[i] +
                                    "\" is 2 GiB or larger, which the container format cannot hold");
        if (fileNames[i].empty() || fileNames[i].find('\0') != std::string::npos)
            throw std::invalid_argument("ContainerWriter: an attachment name is empty or holds a zero byte");
    }
    const std::uint64_t total = ContainerSize(text.size(), fileNames, fileSizes);
    if (total > std::numeric_limits<std::size_t>::max() || total > m_buffer.max_size())
        throw std::length_error("ContainerWriter: the container is too large for this machine");

    m_buffer.assign(static_cast<std::size_t>(total), 0);
    std::uint8_t* p = m_buffer.data() + 4;
    const auto put = [&p](std::string_view bytes) {
        std::memcpy(p, bytes.data(), bytes.size());
        p += bytes.size();
    };
    if (!text.empty()) {
        put(TextRecordHead());
        put(AsText(text));
        ++p;  // the zero byte is already there
    }
    m_files.resize(fileNames.size());
    for (std::size_t i = 0; i < fileNames.size(); ++i) {
        const auto size = static_cast<std::size_t>(fileSizes[i]);
        if (size == 0)
            continue;
        put(FileRecordHead(fileNames[i], static_cast<std::uint32_t>(size)));
        m_files[i] = std::span<std::uint8_t>(p, size);
        p += size;
    }
}

std::span<std::uint8_t> ContainerWriter::FileBytes(std::size_t index)
{
    return m_files.at(index);
}

SecretBytes ContainerWriter::Finish(const FillerSource& filler)
{
    if (m_buffer.size() < kEmptyContainerSize)
        throw std::logic_error("ContainerWriter::Finish called twice");
    std::span<std::uint8_t> fill(m_buffer.data() + m_buffer.size() - kFillerSize, kFillerSize);
    std::fill(fill.begin(), fill.end(), std::uint8_t{0});
    if (filler)
        filler(fill);
    detail::Store32(m_buffer.data(), ContainerChecksum(std::span<const std::uint8_t>(m_buffer).subspan(4)));
    m_files.clear();
    return std::move(m_buffer);
}

bool ContainerChecksumOk(std::span<const std::uint8_t> container)
{
    return container.size() >= 4 && detail::Load32(container.data()) == ContainerChecksum(container.subspan(4));
}

UnpackResult UnpackContainer(std::span<const std::uint8_t> data, std::size_t maxFiles)
{
    UnpackResult result;
    const std::size_t count = data.size();
    if (count < 4) {
        result.reachedEnd = true;  // nothing to walk
        return result;
    }
    result.checksumOk = ContainerChecksumOk(data);

    const std::uint8_t* base = data.data();
    auto findZero = [&](std::size_t from) -> std::size_t {
        const auto* z = static_cast<const std::uint8_t*>(std::memchr(base + from, 0, count - from));
        return z ? std::size_t(z - base) : count;
    };

    std::size_t p = 4;
    std::size_t files = 0;
    // While p < count - 7 as signed values: count >= 4 here, so count - 7 >= -3.
    while (static_cast<std::int64_t>(p) < static_cast<std::int64_t>(count) - 7) {
        const std::uint8_t tag = base[p++];
        if (tag == kTextTag) {
            const std::size_t z = findZero(p);
            result.records.push_back({UnpackedRecord::Kind::Text, {}, data.subspan(p, z - p)});
            if (z == count) {
                // No zero byte before the end: the text keeps the bytes up to the end.
                result.walkEnd = count;
                return result;
            }
            p = z + 1;
        } else if (tag == kFileTag) {
            if (files == maxFiles) {
                result.tooManyFiles = true;
                result.walkEnd = p - 1;
                return result;
            }
            result.walkEnd = count;  // until the record is known to fit
            const std::size_t z = findZero(p);
            if (z == count)
                return result;
            std::string name(reinterpret_cast<const char*>(base + p), z - p);
            p = z + 1;
            if (count - p < 4)
                return result;
            const auto size = static_cast<std::int32_t>(detail::Load32(base + p));
            p += 4;
            if (size < 0)
                return result;
            if (static_cast<std::size_t>(size) > count - p) {
                result.cutFile = CutFile{std::move(name), static_cast<std::uint32_t>(size), data.subspan(p)};
                return result;
            }
            result.records.push_back(
                {UnpackedRecord::Kind::File, std::move(name), data.subspan(p, static_cast<std::size_t>(size))});
            p += static_cast<std::size_t>(size);
            ++files;
        } else {
            result.walkEnd = p - 1;
            return result;
        }
    }
    result.walkEnd = p;
    result.reachedEnd = true;
    return result;
}

namespace {

// Unicode's format characters (general category Cf, Unicode 15.1), which include the direction
// marks, overrides and isolates, and the line and paragraph separators (Zl, Zp): none of them
// shows as itself, so a name holding one shows other than it is ("invoice<U+202E>txt.exe" shows
// as "invoiceexe.txt"). Sorted, for a binary search.
struct CodePointRange {
    char32_t first;
    char32_t last;
};
constexpr CodePointRange kInvisibleCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

// The length of the UTF-8 sequence at the start of text when it is one of kInvisibleCharacters;
// else 0.
std::size_t InvisibleCharacterLength(std::string_view text)
{
    std::size_t length = 0;
    const std::optional<char32_t> read = text.empty() ? std::nullopt : Utf8CharAt(text, length);
    if (!read || *read < 0x80)
        return 0;  // ASCII, or a cut or overlong sequence or a stray byte, taken byte by byte
    const char32_t c = *read;
    const auto* range = std::upper_bound(std::begin(kInvisibleCharacters), std::end(kInvisibleCharacters), c,
                                         [](char32_t value, const CodePointRange& r) { return value < r.first; });
    return range != std::begin(kInvisibleCharacters) && c <= std::prev(range)->last ? length : 0;
}

} // namespace

std::string SafeFileName(std::string_view name)
{
    const std::size_t cut = name.find_last_of("/\\:");
    if (cut != std::string_view::npos)
        name.remove_prefix(cut + 1);
    std::string safe;
    safe.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
            safe.push_back('_');
        } else if (const std::size_t length = InvisibleCharacterLength(name.substr(i)); length > 0) {
            safe.push_back('_');
            i += length - 1;
        } else {
            safe.push_back(c);
        }
    }
    if (safe.empty() || safe == "." || safe == "..")
        return "attachment";
    if (IsReservedDeviceName(safe))
        return "_" + safe;
    return safe;
}

std::string VisibleFileName(std::string_view safeName)
{
    // A '_' in front rather than the dot taken away: the name still reads as what it was, and a
    // name of dots alone does not become empty.
    if (safeName.starts_with('.'))
        return "_" + std::string(safeName);
    return std::string(safeName);
}

bool IsReservedDeviceName(std::string_view utf8Name)
{
    // Windows ignores everything from the first dot, and spaces and dots at the end of what is
    // left, when it looks a name up among the devices.
    std::string_view stem = utf8Name.substr(0, utf8Name.find('.'));
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.'))
        stem.remove_suffix(1);
    std::string lower(stem);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$"})
        if (lower == device)
            return true;
    if (!lower.starts_with("com") && !lower.starts_with("lpt"))
        return false;
    const std::string_view digit = std::string_view(lower).substr(3);
    if (digit.size() == 1)
        return digit[0] >= '1' && digit[0] <= '9';
    // U+00B9, U+00B2, U+00B3: Windows takes them for 1, 2 and 3.
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

std::string FitFileName(std::string_view utf8Name, std::size_t maxBytes, std::string_view suffix)
{
    std::string_view stem = utf8Name;
    std::string_view extension;
    // An extension longer than a quarter of the room is kept as part of the stem: cutting the
    // stem to nothing to save ".averyveryverylongextension" helps nobody.
    if (const std::size_t dot = utf8Name.rfind('.'); dot != std::string_view::npos && dot > 0
        && utf8Name.size() - dot <= maxBytes / 4) {
        stem = utf8Name.substr(0, dot);
        extension = utf8Name.substr(dot);
    }
    const std::size_t fixed = suffix.size() + extension.size();
    if (fixed >= maxBytes) {
        // No room for any of the stem: keep what fits of the name itself.
        stem = utf8Name;
        extension = {};
        suffix = {};
    }
    const std::size_t room = maxBytes - (suffix.size() + extension.size());
    if (stem.size() > room) {
        std::size_t cut = room;
        // Step back over continuation bytes so that no character is split.
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem = stem.substr(0, cut);
    }
    std::string fitted;
    fitted.reserve(stem.size() + suffix.size() + extension.size());
    fitted.append(stem).append(suffix).append(extension);
    return fitted;
}

} // namespace zelmarin
