// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/armor.h"

#include "crypto/armor_kernels.h"

#include <algorithm>
#include <cstring>

namespace zelmarin {

namespace detail {

void EncodeLinesScalar(const std::uint8_t* in, std::size_t lines, char* out)
{
    // Each line turns 21 bytes into 42 hex digits, one two-character table entry per byte, then CR
    // LF: 44 characters.
    for (; lines; --lines, out += 44) {
        for (std::size_t i = 0; i < 21; ++i, ++in)
            std::memcpy(out + 2 * i, &kArmorTables.hexPair[2 * *in], 2);
        out[42] = '\r';
        out[43] = '\n';
    }
}

std::size_t LineEndScalar(const char* text, std::size_t from, std::size_t n)
{
    std::size_t i = from;
    // Returns the index of the first CR, LF or NUL at or after from, or n when there is none.
    while (i < n && text[i] != '\n' && text[i] != '\r' && text[i] != '\0')
        ++i;
    return i;
}

bool AllDigitsScalar(const char* text, std::size_t n)
{
    return std::all_of(text, text + n, [](char c) { return kArmorTables.isDigit[static_cast<unsigned char>(c)]; });
}

// The shared scan body is compiled here as ScanScalar, the portable scanner.
#define ZEL_HAS_LINE 0
#define ZEL_SCAN_NAME ScanScalar
#define ZEL_SCAN_TARGET
#include "crypto/armor_scan.inc"

namespace {

ArmorPath BestArmorPath()
{
    // Chosen once: the first path, in order of preference, that this processor can run; later
    // calls return the cached choice.
    static const ArmorPath best =
        FirstRunnable(Kernel::Armor, {ArmorPath::Avx512, ArmorPath::Avx2, ArmorPath::Sse2, ArmorPath::Simd128},
                      ProcessorFeatures());
    return best;
}

ArmorPath CurrentArmorPath()
{
    // RunningCodePath is asked on each call, so the path in use may differ from
    // SelectedArmorPath().
    return RunningCodePath(Kernel::Armor, BestArmorPath());
}

EncodeLinesFn EncoderFor(ArmorPath path)
{
    switch (path) {
#if defined(__x86_64__) || defined(__i386__)
    case ArmorPath::Sse2: return EncodeLinesSse2;
    case ArmorPath::Avx2: return EncodeLinesAvx2;
    case ArmorPath::Avx512: return EncodeLinesAvx512;
#endif
    // Paths with no vector encoder in this build, Simd128 among them, encode with the scalar loop.
    default: return EncodeLinesScalar;
    }
}

ScanFn ScannerFor(ArmorPath path)
{
    switch (path) {
#if defined(__x86_64__) || defined(__i386__)
    case ArmorPath::Sse2: return ScanSse2;
    case ArmorPath::Avx2: return ScanAvx2;
    case ArmorPath::Avx512: return ScanAvx512;
#endif
#if defined(__wasm__)
    case ArmorPath::Simd128: return ScanSimd128;
#endif
    // Any path without a scanner in this build falls back to ScanScalar.
    default: return ScanScalar;
    }
}

} // namespace

bool ArmorPathAvailable(ArmorPath path)
{
    return CanRun(Kernel::Armor, path, ProcessorFeatures());
}

ArmorPath SelectedArmorPath()
{
    return BestArmorPath();
}

ScanFn CurrentScanner()
{
    return ScannerFor(CurrentArmorPath());
}

#if defined(__wasm__)
LineEndFn CurrentLineEnd()
{
    return CurrentArmorPath() == ArmorPath::Simd128 ? LineEndSimd128 : LineEndScalar;
}

AllDigitsFn CurrentAllDigits()
{
    return CurrentArmorPath() == ArmorPath::Simd128 ? AllDigitsSimd128 : AllDigitsScalar;
}
#endif

} // namespace detail

TArmorBuffer::TArmorBuffer() : m_data(1, 0), m_size(1) {}

std::size_t TArmorBuffer::EncodedLength(std::size_t count)
{
    // Matches what EncodeTo writes exactly, so the string Encode allocates is filled to its end.
    return kHeader.size() + LinesLength(count, true) + kFooter.size();
}

std::size_t TArmorBuffer::LinesLength(std::size_t count, bool endsMessage)
{
    if (count == 0)
        return 0;
    // Two hex digits per byte plus two per CR LF; a message's last line has none, so exactly two
    // full lines ending a message give 4·kLineBytes digits and one CR LF.
    return 2 * count + 2 * (endsMessage ? (count - 1) / detail::kLineBytes : count / detail::kLineBytes);
}

std::size_t TArmorBuffer::EncodeLines(std::span<const std::uint8_t> bytes, bool endsMessage, char* out)
{
    // Full lines are followed by CR LF, except the last line of the message: the footer
    // brings its own line break.
    std::size_t lines = bytes.size() / detail::kLineBytes;
    // For a message of exactly two full lines, lines drops to 1 and the second line's digits come
    // from the tail loop below, without CR LF.
    if (endsMessage && !bytes.empty() && bytes.size() % detail::kLineBytes == 0)
        --lines;
    // The vector kernels may read one byte past their lines: the last full line of a piece that
    // ends on a line boundary is done here instead.
    const std::size_t kernelLines = lines > 0 && lines * detail::kLineBytes == bytes.size() ? lines - 1 : lines;
    detail::EncoderFor(detail::CurrentArmorPath())(bytes.data(), kernelLines, out);
    char* o = out + 44 * kernelLines;
    if (kernelLines < lines) {
        detail::EncodeLinesScalar(bytes.data() + kernelLines * detail::kLineBytes, 1, o);
        o += 44;
    }
    // The bytes after the last full line become digits with no line break.
    for (std::size_t i = lines * detail::kLineBytes; i < bytes.size(); ++i, o += 2)
        std::memcpy(o, &detail::kArmorTables.hexPair[2 * bytes[i]], 2);
    return std::size_t(o - out);
}

std::size_t TArmorBuffer::EncodeTo(std::span<const std::uint8_t> bytes, char* out)
{
    char* o = out;
    std::memcpy(o, kHeader.data(), kHeader.size());
    o += kHeader.size();
    o += EncodeLines(bytes, true, o);
    std::memcpy(o, kFooter.data(), kFooter.size());
    o += kFooter.size();
    return std::size_t(o - out);
}

std::string TArmorBuffer::Encode(std::span<const std::uint8_t> bytes)
{
    std::string out(EncodedLength(bytes.size()), '\0');
    EncodeTo(bytes, out.data());
    return out;
}

std::span<std::uint8_t> TArmorBuffer::DecodeBlock(std::string_view text, const ArmorBlock& block)
{
    // dataFrom is clamped to the text, a dataTo before dataFrom gives an empty range, and substr
    // clamps a range that runs past the end.
    const std::string_view lines = text.substr(std::min(block.dataFrom, text.size()),
                                               block.dataTo - std::min(block.dataFrom, block.dataTo));
    const std::size_t bound = ArmorLinesDecoder::OutputRoom(lines.size());
    if (bound > m_spare.size()) {
        // Swapping with an empty buffer drops the old spare before the larger one is allocated.
        SecretBytes().swap(m_spare);
        m_spare.resize(bound);
    }
    ArmorLinesDecoder decoder;
    std::size_t bytes = decoder.Feed(lines, m_spare.data());
    bytes += decoder.Finish(m_spare.data() + bytes);
    // When nothing is decoded, Data() keeps what it held.
    if (bytes == 0)
        return {};
    // The previous data becomes the spare, reused by the next decode.
    m_data.swap(m_spare);
    m_size = bytes;
    return Data();
}

TArmorBuffer::Checked TArmorBuffer::DecodeChecked(std::string_view text, std::span<const ArmorBlock> blocks,
                                                  std::size_t index,
                                                  const std::function<bool(std::span<std::uint8_t>)>& check)
{
    const ArmorBlock* block = index < blocks.size() ? &blocks[index] : nullptr;
    const auto decodeFirst = [&] {
        // An index of 0, or one past the blocks, decodes the whole text; a later block decodes
        // only its from..to range.
        return block && index > 0 ? Decode(text.substr(block->from, block->to - block->from)) : Decode(text);
    };
    std::span<std::uint8_t> bytes = decodeFirst();
    if (!bytes.empty() && check(bytes))
        return {bytes, true};
    if (block) {
        const std::span<std::uint8_t> byLines = DecodeBlock(text, *block);
        if (!byLines.empty() && check(byLines))
            return {byLines, true};
        // DecodeBlock's swap may have moved the first result into the spare, so it is decoded
        // again to sit in Data(), and check runs once more on the bytes returned.
        bytes = decodeFirst();
        if (!bytes.empty())
            check(bytes);
    }
    // The first decoding's bytes, unchecked, which may be empty when nothing decoded.
    return {bytes, false};
}

std::span<std::uint8_t> TArmorBuffer::Decode(std::string_view text)
{
    // The text ends at its first zero character (the scan stops there).
    const std::size_t n = text.size();
    // Decoded into the spare buffer, which becomes Data() only when at least two digits are
    // found; otherwise Data() keeps what it held. The spare is kept for the next decode.
    const std::size_t bound = n / 2 + 1;
    // Two hex digits make a byte, plus one: 10 characters need room for at most 6 bytes, and a
    // smaller spare is replaced.
    if (bound > m_spare.size()) {
        SecretBytes().swap(m_spare);  // the old one goes (wiped) before the larger one comes
        m_spare.resize(bound);
    }
    const detail::ScanResult scan = detail::CurrentScanner()(text.data(), n, m_spare.data(), -1);
    if (scan.bytes == 0)  // fewer than two digits
        return {};
    m_data.swap(m_spare);
    m_size = scan.bytes;
    return Data();
}

} // namespace zelmarin
