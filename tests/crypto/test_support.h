// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zelmarin::test {

using Bytes = std::vector<std::uint8_t>;

// Each char of `s` becomes one byte with no encoding conversion, so `S(B(x)) == x` for any `x`.
inline Bytes B(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

// This is the inverse of `B`: each byte becomes one char, so zero bytes stay inside the returned
// string.
inline std::string S(std::span<const std::uint8_t> b)
{
    return std::string(b.begin(), b.end());
}

// Hex to bytes; "-" is empty; "HEX*COUNT" repeats HEX COUNT times.
inline Bytes FromHex(std::string_view hex)
{
    // "-" is tested before the star is split off. So "-*3" gets a repeat of 3, leaves the unit
    // "-", and then throws as odd hex.
    if (hex == "-")
        return {};
    std::size_t repeat = 1;
    if (auto star = hex.find('*'); star != std::string_view::npos) {
        // `stoul` throws when no number follows '*'. A count of 0 gives an empty result. For
        // example, "ab*3" parses the unit once and returns three copies of that byte.
        repeat = std::stoul(std::string(hex.substr(star + 1)));
        hex = hex.substr(0, star);
    }
    // Only the unit is checked for an even length, because the count has already been cut off.
    if (hex.size() % 2)
        throw std::runtime_error("odd hex: " + std::string(hex));
    auto nib = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::runtime_error("bad hex digit");
    };
    Bytes unit;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        unit.push_back(std::uint8_t(nib(hex[i]) * 16 + nib(hex[i + 1])));
    Bytes out;
    out.reserve(unit.size() * repeat);
    for (std::size_t r = 0; r < repeat; ++r)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

inline std::string ToHex(std::span<const std::uint8_t> b)
{
    // The digits are lowercase, so data files compared against `ToHex` output must store lowercase
    // hex.
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (auto c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    // Empty input gives "-", which mirrors `FromHex`. So `ToHex(FromHex(x)) == x` for plain
    // lowercase hex and for "-".
    return s.empty() ? "-" : s;
}

// The rows of a data file in tests/crypto/data: tab-separated, '#' lines are comments.
inline std::vector<std::vector<std::string>> ReadTsv(const std::string& name)
{
    // The path starts with the `ZELMARIN_TEST_DATA` macro, which must expand to something that can
    // be added to a `std::string`.
    std::ifstream in(std::string(ZELMARIN_TEST_DATA) + "/" + name);
    if (!in)
        throw std::runtime_error("cannot open test data " + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        // Only a '#' in the first column marks a comment; a '#' later in a line stays in its
        // column.
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        // `getline` drops one trailing empty column. "a\t" gives one column, while "a\t\tb" gives
        // three columns with an empty middle one.
        while (std::getline(ss, col, '\t'))
            cols.push_back(col);
        rows.push_back(std::move(cols));
    }
    return rows;
}

inline std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::stringstream ss(s);
    std::string p;
    // The same rule applies here: "a,b," gives two parts and "" gives none.
    while (std::getline(ss, p, sep))
        parts.push_back(p);
    return parts;
}

inline Bytes RandomBytes(std::size_t n, std::uint32_t seed)
{
    // `mt19937` output is fixed by the standard, so a given seed always gives the same bytes. Each
    // byte is the low 8 bits of one draw.
    std::mt19937 g(seed);
    Bytes b(n);
    for (auto& x : b)
        x = std::uint8_t(g());
    return b;
}

// Armored (or any) text damaged as e-mail and people damage it: characters lost, added or
// changed, runs of '<' or '>', zero characters, LF-only line breaks, quoting marks.
inline std::string Damage(std::string text, std::mt19937& g)
{
    const std::string alphabet = "0123456789ABCDEFabcdef<>\r\n >G\t";
    // There are zero to five edits, so some texts come back unchanged. Each edit draws its
    // position before its kind.
    const int edits = int(g() % 6);
    // The loop stops once the text is empty, because `g() % text.size()` needs a nonzero size.
    for (int e = 0; e < edits && !text.empty(); ++e) {
        const std::size_t at = g() % text.size();
        switch (g() % 6) {
        case 0: text.erase(at, 1); break;
        case 1: text.insert(at, 1, alphabet[g() % alphabet.size()]); break;
        case 2: text[at] = alphabet[g() % alphabet.size()]; break;
        // This inserts a run of 5 to 24 copies of one bracket char, either '>' or '<' by a coin
        // flip.
        case 3: text.insert(at, std::string(5 + g() % 20, (g() & 1) ? '>' : '<')); break;
        case 4: text.insert(at, 1, '\0'); break;
        // The whole text is rebuilt here. Each '\r' is dropped with even odds, and about one '\n'
        // in three gets a "> " quote prefix after it.
        default: {
            std::string t;
            for (char c : text) {
                if (c == '\r' && (g() & 1)) continue;
                t += c;
                if (c == '\n' && (g() % 3 == 0)) t += "> ";
            }
            text = t;
        }
        }
    }
    return text;
}

} // namespace zelmarin::test
