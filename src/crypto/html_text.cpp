// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/html_text.h"

#include "crypto/codepage.h"
#include "crypto/text_charset.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace zelmarin {

namespace {

bool IsAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Position of the case-insensitive needle in text from `from`, or npos.
std::size_t FindIgnoringCase(std::string_view text, std::string_view needle, std::size_t from)
{
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i)
        if (EqualsIgnoringCase(text.substr(i, needle.size()), needle))
            return i;
    return std::string_view::npos;
}

// A character reference at text[i] ('&'): appends what it stands for and returns its length,
// or 0 when it is none (the '&' is then text).
std::size_t DecodeReference(std::string_view text, std::size_t i, std::string& out)
{
    struct Named {
        std::string_view name;
        char32_t c;
        bool withoutSemicolon;
    };
    // A non-breaking space is a space here: it only ever separates words or indents lines.
    constexpr std::array<Named, 6> kNamed = {{
        {"gt", '>', true}, {"lt", '<', true}, {"amp", '&', true},
        {"quot", '"', true}, {"apos", '\'', false}, {"nbsp", ' ', true},
    }};
    std::size_t j = i + 1;
    if (j < text.size() && text[j] == '#') {
        ++j;
        const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
        if (hex)
            ++j;
        std::uint32_t value = 0;
        const std::size_t digitsStart = j;
        for (; j < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[j]))
                                       : std::isdigit(static_cast<unsigned char>(text[j])));
             ++j) {
            const char d = text[j];
            const auto v = std::uint32_t(HexDigitValue(d));
            value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + v, 0x110000);
        }
        if (j == digitsStart)
            return 0;
        if (j < text.size() && text[j] == ';')
            ++j;
        // The shortest reference ("&#0") is as long as the U+FFFD it may become: the text
        // never grows.
        const bool valid = value != 0 && value < 0x110000 && !(value >= 0xD800 && value <= 0xDFFF);
        AppendUtf8Char(out, valid ? char32_t(value) : char32_t(0xFFFD));
        return j - i;
    }
    std::size_t end = j;
    while (end < text.size() && end - j < 8 && IsAsciiAlpha(text[end]))
        ++end;
    const std::string_view name = text.substr(j, end - j);
    for (const Named& named : kNamed) {
        if (name != named.name)
            continue;
        const bool semicolon = end < text.size() && text[end] == ';';
        if (!semicolon && !named.withoutSemicolon)
            return 0;
        AppendUtf8Char(out, named.c);
        return end - i + (semicolon ? 1 : 0);
    }
    return 0;
}

bool BreaksLine(std::string_view tagName)
{
    for (std::string_view name : {"br", "p", "div", "tr", "li", "pre", "h1", "h2", "h3", "h4", "h5", "h6",
                                  "blockquote", "table"})
        if (EqualsIgnoringCase(tagName, name))
            return true;
    return false;
}

bool HidesContent(std::string_view tagName)
{
    return EqualsIgnoringCase(tagName, "script") || EqualsIgnoringCase(tagName, "style") ||
           EqualsIgnoringCase(tagName, "title");
}

// The end of the tag that starts at text[i] ('<'): one past its '>', quoted attribute values
// (which may hold '>') passed over; the end of the text when it is not closed.
std::size_t TagEnd(std::string_view text, std::size_t i)
{
    char quote = 0;
    for (std::size_t j = i + 1; j < text.size(); ++j) {
        const char c = text[j];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return j + 1;
        }
    }
    return text.size();
}

} // namespace

std::string HtmlToText(std::string_view html)
{
    std::string out;
    out.reserve(html.size());
    std::size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '&') {
            const std::size_t used = DecodeReference(html, i, out);
            if (used == 0)
                out += c;
            i += std::max<std::size_t>(used, 1);
            continue;
        }
        const bool tagStart = c == '<' && i + 1 < html.size() &&
                              (IsAsciiAlpha(html[i + 1]) || html[i + 1] == '/' || html[i + 1] == '!' ||
                               html[i + 1] == '?');
        if (!tagStart) {
            out += c;  // a '<' that starts no tag is text, as browsers show it
            ++i;
            continue;
        }
        if (html.substr(i, 4) == "<!--") {
            const std::size_t close = html.find("-->", i + 4);
            i = close == std::string_view::npos ? html.size() : close + 3;
            continue;
        }
        const std::size_t end = TagEnd(html, i);
        const bool closing = html[i + 1] == '/';
        std::size_t nameEnd = i + (closing ? 2 : 1);
        while (nameEnd < end && std::isalnum(static_cast<unsigned char>(html[nameEnd])))
            ++nameEnd;
        const std::string_view name = html.substr(i + (closing ? 2 : 1), nameEnd - i - (closing ? 2 : 1));
        i = end;
        if (BreaksLine(name))
            out += '\n';
        if (!closing && HidesContent(name)) {
            const std::size_t close = FindIgnoringCase(html, std::string("</") + std::string(name), i);
            i = close == std::string_view::npos ? html.size() : TagEnd(html, close);
        }
    }
    return out;
}

} // namespace zelmarin
