// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/armor_lines.h"

#include <algorithm>
#include <utility>

namespace zelmarin::detail {

namespace {

bool RunOf(std::string_view text, std::size_t at, char c)
{
    if (text.size() - at < 8)
        return false;
    for (std::size_t i = 0; i < 8; ++i)
        if (text[at + i] != c)
            return false;
    return true;
}

// The same block Decode takes: after the last run of eight '>' before the first run of eight
// '<', up to that run. Searched with find (memchr), as the digits between hold neither.
Block FindBlock(std::string_view text)
{
    Block block{0, text.size(), false, false};
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (RunOf(text, at, '<')) {
            block.to = at;
            block.footer = true;
            break;
        }
    }
    for (std::size_t at = text.find('>'); at < block.to;) {
        if (RunOf(text, at, '>')) {
            block.from = at + 8;
            block.banner = true;
            at = text.find('>', at + 8);
        } else {
            at = text.find('>', at + 1);
        }
    }
    block.to = std::max(block.to, block.from);
    return block;
}

bool BreaksLine(std::string_view text, std::size_t i)
{
    return text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
}

// Calls visit(line number from 1, the line's part inside the block) for each line the block
// touches, until visit returns false. LF, CR LF and a lone CR each end a line, as editors and
// mail programs count them.
template <typename Visit>
void ForEachLine(std::string_view text, const Block& block, Visit&& visit)
{
    std::size_t number = 1;
    for (std::size_t i = 0; i < block.from; ++i)
        number += BreaksLine(text, i) ? 1 : 0;
    const std::string_view inside = text.substr(0, block.to);
    for (std::size_t begin = block.from;;) {
        std::size_t end = std::min(inside.find('\n', begin), block.to);
        // The first CR before that LF ends the line when it is a lone one (not the LF's own).
        const std::size_t cr = inside.substr(0, end).find('\r', begin);
        if (cr != std::string_view::npos && BreaksLine(text, cr))
            end = cr;
        if (!visit(number, text.substr(begin, end - begin)) || end >= block.to)
            return;
        ++number;
        begin = end + 1;
    }
}

std::size_t CountDigits(std::string_view line)
{
    return std::size_t(std::count_if(line.begin(), line.end(), [](char c) { return DigitValue(c) != kNotDigit; }));
}

} // namespace

ScannedArmor ScanArmor(std::string_view text)
{
    ScannedArmor scan;
    scan.block = FindBlock(text);
    scan.enciphered.reserve((scan.block.to - scan.block.from) / 2 + 1);
    const auto nextDataLine = [&scan] {
        if (scan.dataLines > 0 && scan.last.digits != kLineDigits) {
            if (scan.irregular.size() < kListedLines)
                scan.irregular.push_back(std::move(scan.last));
            ++scan.irregularCount;
        }
        scan.enciphered.resize(kLineBytes * scan.dataLines);
    };
    ForEachLine(text, scan.block, [&scan, &nextDataLine](std::size_t number, std::string_view line) {
        // Nearly every line is 42 digits and perhaps the CR of its break: decoded straight.
        if (line.size() == kLineDigits || (line.size() == kLineDigits + 1 && line.back() == '\r')) {
            std::array<std::uint8_t, kLineDigits> values;
            std::uint8_t any = 0;
            for (std::size_t i = 0; i < kLineDigits; ++i)
                any |= values[i] = DigitValue(line[i]);
            if (any != kNotDigit) {
                nextDataLine();
                for (std::size_t i = 0; i < kLineDigits; i += 2)
                    scan.enciphered.push_back(std::uint8_t(values[i] << 4 | values[i + 1]));
                scan.last = ArmorLine{scan.dataLines++, number, kLineDigits, {}};
                return true;
            }
        }
        const std::size_t digits = CountDigits(line);
        if (digits == 0)
            return true;
        nextDataLine();
        ArmorLine current{scan.dataLines, number, digits, {}};
        std::uint8_t high = 0;
        std::size_t seen = 0;
        for (const char c : line) {
            const std::uint8_t v = DigitValue(c);
            if (v == kNotDigit)
                continue;
            if (digits <= kKeptDigits)
                current.kept.push_back(c);
            if (seen++ % 2 == 0)
                high = v;
            else
                scan.enciphered.push_back(std::uint8_t(high << 4 | v));
        }
        scan.last = std::move(current);
        ++scan.dataLines;
        return true;
    });
    return scan;
}

std::size_t LineNumberOfDataLine(std::string_view text, const Block& block, std::size_t index)
{
    std::size_t seen = 0;
    std::size_t found = 0;
    ForEachLine(text, block, [&](std::size_t number, std::string_view line) {
        if (CountDigits(line) == 0)
            return true;
        found = number;
        return seen++ < index;
    });
    return found;
}

} // namespace zelmarin::detail
