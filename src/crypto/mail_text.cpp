// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/mail_text.h"

#include "crypto/html_text.h"
#include "crypto/text_charset.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace zelmarin {

namespace {

// Multiparts inside multiparts and forwarded messages inside those: deeper than this is no
// mail anyone wrote, and a hostile one must not exhaust the stack.
constexpr int kMaxDepth = 32;

struct Line {
    std::string_view text;  // without its line break (LF or CR LF)
    std::size_t next;       // where the next line starts
    bool ended;             // the line has its line break
};

Line LineAt(std::string_view s, std::size_t pos)
{
    const std::size_t lf = s.find('\n', pos);
    const std::size_t end = lf == std::string_view::npos ? s.size() : lf;
    std::string_view text = s.substr(pos, end - pos);
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    return {text, lf == std::string_view::npos ? s.size() : lf + 1, lf != std::string_view::npos};
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// The name of the header field that the line starts (printable characters up to a colon), or
// empty when it starts none.
std::string_view FieldName(std::string_view line)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    for (std::size_t i = 0; i < colon; ++i)
        if (line[i] < 33 || line[i] > 126)
            return {};
    return line.substr(0, colon);
}

bool IsContinuation(std::string_view line)
{
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

bool IsMboxSeparator(std::string_view line)
{
    return line.substr(0, 5) == "From ";
}

struct Entity {
    std::string type = "text";
    std::string subtype = "plain";
    std::string charset;
    std::string boundary;
    std::string encoding;
    std::string_view body;
};

// "type/subtype; name=value; name=\"quoted value\"": the parameters other than charset and
// boundary do not matter here.
void ReadContentType(std::string_view value, Entity& entity)
{
    const std::size_t semicolon = value.find(';');
    const std::string media = AsciiLower(Trim(value.substr(0, semicolon)));
    const std::size_t slash = media.find('/');
    if (slash != std::string::npos && slash > 0 && slash + 1 < media.size()) {
        entity.type = media.substr(0, slash);
        entity.subtype = media.substr(slash + 1);
    }
    std::size_t pos = semicolon;
    while (pos != std::string_view::npos && pos < value.size()) {
        ++pos;  // past ';'
        const std::size_t equals = value.find('=', pos);
        if (equals == std::string_view::npos)
            break;
        const std::string name = AsciiLower(Trim(value.substr(pos, equals - pos)));
        std::size_t i = equals + 1;
        while (i < value.size() && IsSpace(value[i]))
            ++i;
        std::string parameter;
        if (i < value.size() && value[i] == '"') {
            for (++i; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                parameter += value[i];
            }
            pos = value.find(';', i);
        } else {
            pos = value.find(';', i);
            parameter = std::string(Trim(value.substr(i, pos == std::string_view::npos ? pos : pos - i)));
        }
        if (name == "charset")
            entity.charset = parameter;
        else if (name == "boundary")
            entity.boundary = parameter;
    }
}

// The header block of an entity (a message or a part), up to the empty line after it; an
// entity whose first line is no field has no header block, only a body.
Entity ReadEntity(std::string_view raw, bool digestPart)
{
    Entity entity;
    if (digestPart) {
        entity.type = "message";
        entity.subtype = "rfc822";
    }
    std::string field, contentType, encoding;
    auto finishField = [&] {
        const std::string_view name = FieldName(field);
        const std::string lower = AsciiLower(name);
        if (lower == "content-type")
            contentType = field.substr(name.size() + 1);
        else if (lower == "content-transfer-encoding")
            encoding = field.substr(name.size() + 1);
        field.clear();
    };
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const Line line = LineAt(raw, pos);
        if (line.text.empty()) {
            pos = line.next;
            break;
        }
        if (IsContinuation(line.text) && !field.empty()) {
            field += line.text;
        } else if (!FieldName(line.text).empty()) {
            finishField();
            field = line.text;
        } else {
            break;  // the body starts here
        }
        pos = line.next;
    }
    finishField();
    if (!contentType.empty())
        ReadContentType(contentType, entity);
    entity.encoding = AsciiLower(Trim(encoding));
    entity.body = raw.substr(std::min(pos, raw.size()));
    return entity;
}

std::string DecodeBase64(std::string_view body)
{
    std::string out;
    out.reserve(body.size() / 4 * 3 + 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : body) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            continue;  // line breaks, padding, and whatever a mail system added
        bits = (bits << 6) | std::uint32_t(v);
        if (++count == 4) {
            out += static_cast<char>(bits >> 16);
            out += static_cast<char>(bits >> 8);
            out += static_cast<char>(bits);
            bits = 0;
            count = 0;
        }
    }
    if (count >= 2)
        out += static_cast<char>(bits >> (6 * count - 8));
    if (count == 3)
        out += static_cast<char>(bits >> 2);
    return out;
}

std::string DecodeQuotedPrintable(std::string_view body)
{
    std::string out;
    out.reserve(body.size());
    for (std::size_t pos = 0; pos < body.size();) {
        const Line line = LineAt(body, pos);
        std::string_view text = line.text;
        // Trailing white space is what a mail system may have added; a '=' before it is still
        // a soft line break.
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        const bool soft = !text.empty() && text.back() == '=';
        if (soft)
            text.remove_suffix(1);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '=' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
                HexDigitValue(text[i + 2]) >= 0) {
                out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
                i += 2;
            } else {
                out += text[i];  // a stray '=' stays, as readers of such mail show it
            }
        }
        if (line.ended && !soft)
            out += '\n';
        pos = line.next;
    }
    return out;
}

// The body as its transfer encoding gives it: decoded into storage, or (7bit, 8bit, binary, and
// what no reader knows) the body itself, not copied.
std::string_view DecodeBody(const Entity& entity, std::string& storage)
{
    if (entity.encoding == "base64")
        return storage = DecodeBase64(entity.body);
    if (entity.encoding == "quoted-printable")
        return storage = DecodeQuotedPrintable(entity.body);
    return entity.body;
}

bool HasTransferEncoding(const Entity& entity)
{
    return entity.encoding == "base64" || entity.encoding == "quoted-printable";
}

// What the walk writes to, and how many more bytes of decoded forwarded messages it may hold at
// once: each level lives while the levels inside it are read, so a hostile mail of encoded
// messages within messages could otherwise hold its own size once per level. (A forwarded
// message is sent unencoded as a rule, and is then read in place.)
struct Walk {
    std::string& out;
    std::size_t decodeBudget;
};

// The parts between the boundary's delimiter lines; preamble and epilogue are no parts. A
// last part without the closing delimiter runs to the end.
std::vector<std::string_view> SplitParts(std::string_view body, std::string_view boundary)
{
    std::vector<std::string_view> parts;
    const std::string delimiter = "--" + std::string(boundary);
    std::size_t partStart = std::string_view::npos;
    for (std::size_t pos = 0; pos < body.size();) {
        const Line line = LineAt(body, pos);
        if (line.text.substr(0, delimiter.size()) == delimiter) {
            std::string_view rest = line.text.substr(delimiter.size());
            const bool closing = rest.substr(0, 2) == "--";
            if (closing)
                rest.remove_prefix(2);
            if (Trim(rest).empty()) {
                if (partStart != std::string_view::npos)
                    parts.push_back(body.substr(partStart, pos - partStart));
                if (closing)
                    return parts;
                partStart = line.next;
            }
        }
        pos = line.next;
    }
    if (partStart != std::string_view::npos && partStart < body.size())
        parts.push_back(body.substr(partStart));
    return parts;
}

void AppendEntity(const Entity& entity, int depth, Walk& walk);

void AppendRaw(std::string_view raw, bool digestPart, int depth, Walk& walk)
{
    if (depth <= kMaxDepth)
        AppendEntity(ReadEntity(raw, digestPart), depth, walk);
}

// Of the alternatives, the plain text; without one the richest (the last) HTML, or a
// multipart that may hold it.
const Entity* ChooseAlternative(const std::vector<Entity>& parts)
{
    for (const Entity& part : parts)
        if (part.type == "text" && part.subtype == "plain")
            return &part;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        if (it->type == "text" && it->subtype == "html")
            return &*it;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        if (it->type == "multipart")
            return &*it;
    return nullptr;
}

void AppendEntity(const Entity& entity, int depth, Walk& walk)
{
    if (entity.type == "multipart" && !entity.boundary.empty()) {
        const std::vector<std::string_view> raws = SplitParts(entity.body, entity.boundary);
        if (entity.subtype == "alternative") {
            std::vector<Entity> parts;
            for (std::string_view raw : raws)
                parts.push_back(ReadEntity(raw, false));
            if (const Entity* chosen = ChooseAlternative(parts); chosen && depth < kMaxDepth)
                AppendEntity(*chosen, depth + 1, walk);
            return;
        }
        for (std::string_view raw : raws)
            AppendRaw(raw, entity.subtype == "digest", depth + 1, walk);
        return;
    }
    if (entity.type == "message" && (entity.subtype == "rfc822" || entity.subtype == "global")) {
        if (HasTransferEncoding(entity) && entity.body.size() > walk.decodeBudget)
            return;
        std::string storage;
        const std::string_view message = DecodeBody(entity, storage);
        const std::size_t held = std::min(walk.decodeBudget, storage.size());
        walk.decodeBudget -= held;
        AppendRaw(message, false, depth + 1, walk);
        walk.decodeBudget += held;
        return;
    }
    // A multipart without its boundary cannot be split; its text is read as it is.
    if (entity.type != "text" && entity.type != "multipart")
        return;
    std::string storage;
    std::string text = CharsetToUtf8(DecodeBody(entity, storage), entity.charset);
    if (entity.type == "text" && entity.subtype == "html")
        text = HtmlToText(text);
    if (text.empty())
        return;
    walk.out += text;
    walk.out += '\n';
}

} // namespace

bool LooksLikeMail(std::string_view start, bool whole)
{
    static constexpr std::array<std::string_view, 15> kCommonFields = {
        "from", "to", "cc", "subject", "date", "message-id", "mime-version", "content-type", "received",
        "return-path", "delivered-to", "reply-to", "sender", "in-reply-to", "references"};
    std::size_t pos = 0;
    if (IsMboxSeparator(start)) {
        const Line separator = LineAt(start, 0);
        if (!separator.ended)
            return false;
        pos = separator.next;
    }
    bool fields = false, common = false;
    while (pos < start.size()) {
        const Line line = LineAt(start, pos);
        if (!line.ended && !whole)
            break;  // cut off by the end of the start: not judged
        if (line.text.empty())
            return common;
        if (IsContinuation(line.text)) {
            if (!fields)
                return false;
        } else {
            const std::string_view name = FieldName(line.text);
            if (name.empty())
                return false;
            fields = true;
            const std::string lower = AsciiLower(name);
            common = common || std::find(kCommonFields.begin(), kCommonFields.end(), lower) != kCommonFields.end();
        }
        pos = line.next;
    }
    return common;
}

std::string MailText(std::string_view mail)
{
    std::string out;
    Walk walk{out, 2 * mail.size()};
    if (!IsMboxSeparator(mail)) {
        AppendRaw(mail, false, 0, walk);
        return out;
    }
    // An mbox: each message starts with a "From " line at the start or after an empty line.
    std::size_t messageStart = LineAt(mail, 0).next;
    bool afterEmpty = false;
    for (std::size_t pos = messageStart; pos < mail.size();) {
        const Line line = LineAt(mail, pos);
        if (afterEmpty && IsMboxSeparator(line.text)) {
            AppendRaw(mail.substr(messageStart, pos - messageStart), false, 0, walk);
            messageStart = line.next;
        }
        afterEmpty = line.text.empty();
        pos = line.next;
    }
    if (messageStart < mail.size())
        AppendRaw(mail.substr(messageStart), false, 0, walk);
    return out;
}

} // namespace zelmarin
