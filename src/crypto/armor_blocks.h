// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The armored blocks of a text found by their lines: the runs of data lines (42 digits after
// any quoting marks, ending in a shorter line), and the banner lines around them even when a
// hard wrap split them or an HTML converter escaped their '>' and '<'. TArmorBuffer::Decode
// stays the first reading of a text; this one is for what it cannot read (no start banner, a
// failed check) and for counting the messages of a text that holds several.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelmarin {

// One message found in a text; positions count characters from the start of the text.
struct ArmorBlock {
    std::size_t from = 0;      // start of its first line: a start banner line, or its first data line
    std::size_t to = 0;        // end of its last line (footer or last data line), before the line break
    std::size_t dataFrom = 0;  // start of its first data line
    std::size_t dataTo = 0;    // end of its last data line, before the line break
    std::size_t digits = 0;    // digits of its data lines
    bool startBanner = false;  // a start banner line (whole, split or escaped) came before its data
    bool footer = false;       // an end banner line came after its data
};

namespace detail {

// Splits a text given in pieces into lines (LF, CR LF or a lone CR ends one; so does a zero
// character, which ends the text as it ends Decode's), keeping the first kKeptLine characters
// of each: no line of an armored block is longer, so a longer one needs no more than that.
class ArmorLineSplitter {
public:
    static constexpr std::size_t kKeptLine = 1024;
    struct Line {
        std::size_t from = 0;
        std::size_t to = 0;
        std::string_view kept;  // the line, or its first kKeptLine + 1 characters
    };
    // Calls visit(Line) for each line the piece completes.
    template <typename Visit>
    void Feed(std::string_view piece, Visit&& visit);
    template <typename Visit>
    void Finish(Visit&& visit);

private:
    std::string m_line;
    std::size_t m_at = 0;       // position of the next character
    std::size_t m_lineFrom = 0;
    bool m_afterCr = false;     // an LF now is the CR's partner, not a line of its own
    bool m_ended = false;       // a zero character came
};

// What a line of an armored text is, after its quoting marks.
enum class ArmorLineKind { Blank, Digits, Start, End, Other };
struct ArmorLineClass {
    ArmorLineKind kind = ArmorLineKind::Other;
    std::size_t digits = 0;         // for Digits
    std::string_view content;       // the line without quoting marks and trailing blanks
};
ArmorLineClass ClassifyArmorLine(std::string_view kept);

} // namespace detail

// Finds the blocks of a text given in pieces, keeping only positions and counts: its memory
// does not grow with the text. A block's data is the first run of data lines after its start
// banner (or a run found alone); a hard wrap of the data lines is followed as long as every
// line of the run is cut the same way.
class ArmorBlockFinder {
public:
    // The next piece of the text.
    void Feed(std::string_view piece);
    // The end of the text.
    void Finish();
    // The blocks found since the last call, in the order of the text.
    std::vector<ArmorBlock> TakeBlocks();
    // After Finish: a start banner line came last, with no data after it (a mail cut short).
    bool CutShort() const { return m_cutShort; }
    // A banner line of either end was seen.
    // A line of digits alone as long as the smallest message (a message with no text, its
    // banners taken off) was seen: it may be one, though it is no block.
    bool LongDigitLineSeen() const { return m_longDigitLine; }

private:
    struct DataLine {
        std::size_t from, to, digits;
    };
    void line(const detail::ArmorLineSplitter::Line& line);
    void digitLine(const DataLine& data);
    void endRun();
    void endCandidate();
    void closeOpen();

    detail::ArmorLineSplitter m_lines;
    std::vector<ArmorBlock> m_found;
    std::vector<DataLine> m_candidate;  // lines that may begin a run: fewer than 42 digits in all
    std::size_t m_candidateDigits = 0;
    std::vector<std::size_t> m_pattern;  // how each 42-digit line of the run is cut
    std::size_t m_piece = 0;             // the next line's place in that pattern
    bool m_inRun = false;
    ArmorBlock m_run;
    bool m_hasOpen = false;  // a block ended, waiting for its end banner lines
    ArmorBlock m_open;
    bool m_hasStart = false;  // a start banner line since the last block
    std::size_t m_startFrom = 0;
    bool m_cutShort = false;
    bool m_longDigitLine = false;
};

// All the blocks of a whole text.
std::vector<ArmorBlock> FindArmorBlocks(std::string_view text, bool* cutShort = nullptr);

// Decodes the data lines of a block given in pieces (the text from block.dataFrom to
// block.dataTo): the digits of each line after its quoting marks, in pairs across lines.
class ArmorLinesDecoder {
public:
    // Room Feed may need at out for a piece of n characters (a line held back from the piece
    // before is decoded with it).
    static std::size_t OutputRoom(std::size_t n) { return (n + detail::ArmorLineSplitter::kKeptLine) / 2 + 2; }
    // Decodes the lines the piece completes; returns the bytes written.
    std::size_t Feed(std::string_view piece, std::uint8_t* out);
    // The end of the block's text: decodes its last line.
    std::size_t Finish(std::uint8_t* out);

private:
    std::size_t decodeLine(std::string_view kept, std::uint8_t* out);
    detail::ArmorLineSplitter m_lines;
    int m_pending = -1;
};

} // namespace zelmarin
