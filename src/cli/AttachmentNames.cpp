// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/AttachmentNames.h"

#include "crypto/codepage.h"
#include "crypto/container.h"

#include <cstdint>

namespace zelmarin::cli {

namespace {

char32_t lowerCase(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + 0x20;
    if (c < 0xC0)
        return c;
    if (c <= 0xDE)
        return c == 0xD7 ? c : c + 0x20;  // U+00D7 is the multiplication sign
    // Latin Extended-A pairs capital and small letter, but the pairs change parity twice.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c % 2 == 0) ? c + 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c % 2 == 1) ? c + 1 : c;
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    return c;
}

} // namespace

std::string foldCase(std::string_view utf8)
{
    // Every letter with a case pair handled here is ASCII or a two-byte sequence, and the
    // bytes of longer sequences never look like either, so the rest is copied byte by byte.
    std::string folded(utf8);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const auto lead = static_cast<std::uint8_t>(folded[i]);
        if (lead < 0x80) {
            folded[i] = static_cast<char>(lowerCase(lead));
            continue;
        }
        if (lead < 0xC2 || lead > 0xDF || i + 1 == folded.size())
            continue;
        const auto trail = static_cast<std::uint8_t>(folded[i + 1]);
        if ((trail & 0xC0) != 0x80)
            continue;
        const char32_t lower = lowerCase(char32_t(((lead & 0x1F) << 6) | (trail & 0x3F)));
        folded[i] = static_cast<char>(0xC0 | (lower >> 6));
        folded[i + 1] = static_cast<char>(0x80 | (lower & 0x3F));
        ++i;
    }
    return folded;
}

std::string safeAttachmentName(std::string_view wireName)
{
    std::string name = SafeFileName(FromWireBytes(wireName));
    // The C1 controls (U+0080..U+009F) are terminal commands too.
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        const auto trail = static_cast<unsigned char>(name[i + 1]);
        if (name[i] == '\xC2' && trail >= 0x80 && trail < 0xA0)
            name.replace(i, 2, "_");
    }
    return name;
}

std::string numberedName(std::string_view name, int number)
{
    const std::string tag = " (" + std::to_string(number) + ")";
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::string(name) + tag;
    return std::string(name.substr(0, dot)) + tag + std::string(name.substr(dot));
}

} // namespace zelmarin::cli
