// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/secret.h"

namespace zelmarin {

// The plaintext package of one encryption:
//   checksum (u32 LE of everything after it)
//   [0x01 text 0x00]                        at most one, first, when the text is not empty
//   {0x02 name 0x00 size(i32 LE) bytes}...  one per non-empty attachment, in list order
//   7 filler bytes
// The encrypted file (.zlm) is this container enciphered, with nothing around it.
inline constexpr std::uint8_t kTextTag = 0x01;
inline constexpr std::uint8_t kFileTag = 0x02;
inline constexpr std::size_t kFillerSize = 7;
inline constexpr std::size_t kEmptyContainerSize = 4 + kFillerSize;
// The most file records one message unpacks. Far above any list a person attaches, and low
// enough that a message of tiny or empty records cannot make either program create files
// without end.
inline constexpr std::size_t kMaxAttachments = 10000;

// The largest message (its container, and so its encrypted file) that any copy of the program
// makes or unpacks: the format walks a message with signed 32-bit positions, so no copy can
// unpack a larger one. Both programs refuse to make one before they start.
inline constexpr std::uint64_t kMaxMessageBytes = std::uint64_t(1) << 31;
// What each record adds to a container: the text's tag and closing zero byte around it (none
// for no text); a file's tag, name, zero byte and size field in front of its bytes (none for
// an empty file, which gets no record).
constexpr std::uint64_t TextRecordSize(std::uint64_t textBytes) { return textBytes == 0 ? 0 : textBytes + 2; }
constexpr std::uint64_t FileRecordSize(std::uint64_t nameBytes, std::uint64_t size)
{
    return size == 0 ? 0 : 1 + nameBytes + 1 + 4 + size;
}
// The size of the container of a text of textBytes and of attachments with these names (wire
// bytes) and sizes, one name per size.
std::uint64_t ContainerSize(std::uint64_t textBytes, std::span<const std::string> fileNames,
                            std::span<const std::uint64_t> fileSizes);

// The bytes in front of a record's content: the text's tag; a file's tag, name, zero byte and
// size (a signed 32-bit little-endian value).
std::string TextRecordHead();
std::string FileRecordHead(std::string_view name, std::uint32_t size);

// XOR of the little-endian 32-bit words of the bytes, each XORed with its index;
// the last (size mod 4) bytes are not covered.
std::uint32_t ContainerChecksum(std::span<const std::uint8_t> bytes);
// Whether a deciphered container's stored checksum matches the rest (without walking it).
bool ContainerChecksumOk(std::span<const std::uint8_t> container);
// Its two halves: the XOR of the little-endian words (a trailing part word is left out), and
// the XOR of the indices 0 .. words - 1 taken as 32-bit values.
std::uint32_t XorOfWords(std::span<const std::uint8_t> bytes);
std::uint32_t XorOfIndices(std::uint64_t words);

// Source of the seven filler bytes; tests inject zeros.
using FillerSource = std::function<void(std::span<std::uint8_t>)>;
// Random filler for real messages.
void RandomFiller(std::span<std::uint8_t> out);

// Builds a container in one allocation sized in advance, so that callers can read each
// attachment straight into its place.
class ContainerWriter {
public:
    // text: the text's bytes (already in the wire code page, CR LF breaks, no zero byte).
    // fileNames / fileSizes: one entry per attachment; attachments of size 0 get no record.
    // The buffer is allocated once, zero-filled, with every record but the file bytes written.
    // Throws std::length_error for an attachment of 2^31 bytes or more (the size field is a
    // signed 32-bit value, so the format cannot hold it) or a container too large to allocate;
    // std::invalid_argument when the text holds a zero byte, when a non-empty attachment's name
    // is empty or holds a zero byte, or when the two spans differ in length.
    ContainerWriter(std::span<const std::uint8_t> text, std::span<const std::string> fileNames,
                    std::span<const std::uint64_t> fileSizes);

    std::size_t Size() const { return m_buffer.size(); }
    // Where attachment i's bytes go (empty for a zero-size attachment).
    std::span<std::uint8_t> FileBytes(std::size_t index);
    // Writes the filler and the checksum and hands the buffer over (the writer is empty after).
    // A writer given up before that wipes what was put in it.
    SecretBytes Finish(const FillerSource& filler = RandomFiller);

private:
    SecretBytes m_buffer;
    std::vector<std::span<std::uint8_t>> m_files;
};

struct UnpackedRecord {
    enum class Kind { Text, File };
    Kind kind = Kind::Text;
    std::string name;                     // File: the name as stored (not yet made safe)
    std::span<const std::uint8_t> bytes;  // a view into the unpacked data
};

// A file record that the end of the data cut inside its bytes: what arrived of it. Its size
// field was read whole; a record cut in its name or size field leaves nothing to name.
struct CutFile {
    std::string name;                     // as stored (not yet made safe)
    std::uint32_t size = 0;               // what the size field promised
    std::span<const std::uint8_t> bytes;  // the bytes that arrived, fewer than size (a view into the data)
};

// How many bytes at the end of a deciphered container of dataSize bytes the cipher left as
// they came: it works on whole 8-byte blocks only. Of a message cut inside a block, they are
// no plaintext, and no part of a cut file worth keeping.
constexpr std::size_t UndecipheredTail(std::uint64_t dataSize) { return std::size_t(dataSize % 8); }

struct UnpackResult {
    bool checksumOk = false;
    // True when the walk reached the filler; false when it stopped at an unknown tag or at
    // a record that ran past the end of the data.
    bool reachedEnd = false;
    // True when the walk stopped at a file record past the limit (reachedEnd is false then).
    bool tooManyFiles = false;
    // Where the walk stopped: past the last record read when it reached the filler (count - 7
    // for a container made whole), at the unknown tag or the record past the limit, or count
    // when a record ran past the end of the data.
    std::size_t walkEnd = 0;
    std::vector<UnpackedRecord> records;  // in container order; each text record replaces the one before
    // Set when the walk ended because the data ended inside a file's bytes (reachedEnd is
    // false then): the message was cut, and this is the part of the attachment that came.
    std::optional<CutFile> cutFile;
};

// Checks and walks a deciphered container. Never reads past the data. Data shorter than
// 4 bytes is a checksum mismatch with no records (reachedEnd true: there is nothing to walk).
// The walk runs while p < count - 7 (signed). A text record whose zero byte is missing keeps
// the bytes up to the end of the data and ends the walk (reachedEnd false). A file record whose
// name, size field or bytes run past the end, or whose size is negative, is dropped and ends
// the walk (reachedEnd false); so does an unknown tag, and so does a file record beyond the
// first maxFiles (tooManyFiles true). A file record whose bytes alone run past the end (a cut
// message) is also given in cutFile. A file record of size 0 is an empty attachment and counts.
// Every record's bytes lie within data.
UnpackResult UnpackContainer(std::span<const std::uint8_t> data, std::size_t maxFiles = kMaxAttachments);

// A name from a container made safe to create inside a folder: only the part after the last
// '/', '\\' or ':'; control characters, <>:"/\|?*, and (in UTF-8) every format character of
// Unicode (general category Cf: soft hyphen, zero-width characters, direction marks, overrides
// and isolates, tags, ...) and the line and paragraph separators U+2028 and U+2029 become '_';
// "", "." and ".." become "attachment"; a device name gets a '_' in front. Works on bytes; the
// result never leaves the folder it is joined to. A leading dot stays (see VisibleFileName).
std::string SafeFileName(std::string_view name);

// A safe name that would make a hidden file (one starting with '.') with '_' in front, so that
// ".bash_aliases" becomes "_.bash_aliases"; any other name comes back as it is. A message must
// not slip a file into a folder unseen, least of all a settings file that a shell or another
// program reads from the home folder.
std::string VisibleFileName(std::string_view safeName);

// Whether Windows would open a device for this name: CON, PRN, AUX, NUL, CONIN$, CONOUT$,
// COM1-9 and LPT1-9 (also with the superscript digits 1-3), in any case, with any extension,
// and with spaces or dots after the device name. Checked on every platform, as a message made
// here may be opened on Windows, and all copies should give an attachment the same name.
bool IsReservedDeviceName(std::string_view utf8Name);

// The most bytes a file name may have on the file systems we write to (one path component).
inline constexpr std::size_t kMaxFileNameBytes = 255;

// A UTF-8 file name shortened so that stem + suffix + extension takes at most maxBytes bytes:
// the extension (from the last '.', when it is short and not the whole name) is kept, the stem
// is cut on a character boundary, and `suffix` (for instance " (2)") goes between the two.
// Names that fit come back unchanged but for the suffix. An empty result is never returned
// while maxBytes leaves room for one character.
std::string FitFileName(std::string_view utf8Name, std::size_t maxBytes = kMaxFileNameBytes,
                        std::string_view suffix = {});

} // namespace zelmarin
