// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/armor_blocks.h"
#include "crypto/secret.h"

namespace zelmarin {

// The printable form of an enciphered message: upper-case hex, 21 bytes to a line, CR LF
// line breaks, two banner lines above and two below. Decode finds the block inside any
// surrounding text (a whole e-mail, a quoted reply).
class TArmorBuffer {
public:
    static constexpr std::string_view kHeader =
        "><^'> ---- Download Zelmarin! ------------\r\n"
        "--------- START CUT/COPY HERE ---->>>>>>>>\r\n";
    static constexpr std::string_view kFooter =
        "\r\n<<<<<<<<-- END CUT/COPY HERE -------------\r\n"
        "-------- http://www.zelmarin.io ---- <'^><";

    TArmorBuffer();

    // The armored text of the bytes (no terminating zero in the string).
    static std::string Encode(std::span<const std::uint8_t> bytes);
    // Number of characters Encode gives for count bytes.
    static std::size_t EncodedLength(std::size_t count);
    // Encode into a caller's buffer of at least EncodedLength(bytes.size()) characters (no
    // terminating zero is written), such as the window's buffer for the clipboard and its
    // scratch file; returns the number of characters written.
    static std::size_t EncodeTo(std::span<const std::uint8_t> bytes, char* out);

    // The data lines of a piece of a message that begins on a line boundary (a multiple of 21
    // bytes into it), for writing a message piece by piece between kHeader and kFooter: each
    // full line followed by CR LF, except the message's last line (endsMessage). A piece that
    // does not end the message must hold whole lines. Returns the characters written, which
    // is LinesLength(bytes.size(), endsMessage).
    static std::size_t EncodeLines(std::span<const std::uint8_t> bytes, bool endsMessage, char* out);
    static std::size_t LinesLength(std::size_t count, bool endsMessage);

    // Decodes the armored block of the text. With at least two digits found, Data() is
    // replaced by the floor(digits / 2) decoded bytes and a view of them is returned; with
    // fewer, the result is empty and Data() keeps what an earlier decode left there.
    std::span<std::uint8_t> Decode(std::string_view text);

    // Decodes the data lines of a block that FindArmorBlocks found in the text, by their
    // lines: what Decode would take for digits in quoting marks or split banners is left
    // out. Data() and the result as for Decode.
    std::span<std::uint8_t> DecodeBlock(std::string_view text, const ArmorBlock& block);

    // Decodes the message of blocks[index] (of FindArmorBlocks(text); none: the first) and
    // checks it with check, which may change the bytes (deciphers them in place). Decode comes
    // first, of the whole text for the first message and of the block's own lines for another,
    // so that whatever it reads and passes is read as it always was; the block by its lines
    // comes next. When neither passes, Data() holds Decode's bytes again, checked.
    struct Checked {
        std::span<std::uint8_t> bytes;  // empty: no digits found
        bool passed = false;
    };
    Checked DecodeChecked(std::string_view text, std::span<const ArmorBlock> blocks, std::size_t index,
                          const std::function<bool(std::span<std::uint8_t>)>& check);

    // The bytes of the last successful decode (one zero byte before any). Callers decipher
    // them in place, so the storage wipes itself.
    std::span<std::uint8_t> Data() { return {m_data.data(), m_size}; }

private:
    // Storage for Data(), and a spare that the next decode writes into; the two swap when a
    // decode succeeds, so that decoding again on one object need not allocate.
    SecretBytes m_data;
    std::size_t m_size = 0;
    SecretBytes m_spare;
};

} // namespace zelmarin
