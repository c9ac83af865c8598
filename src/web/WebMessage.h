// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the web page does with a message, over the core and in memory: the page hands over the
// whole input and gets the text and the attachments back as views of bytes held here.

#include "crypto/armor.h"
#include "crypto/armor_stream.h"
#include "crypto/blowfish.h"
#include "crypto/container.h"
#include "crypto/secret.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelmarin::web {

// The most the page reads (an encrypted file or armored text) and the largest message it writes.
// A decrypt holds the input, its decoded bytes twice over (Decode's buffer and its spare) and
// the browser's copy of every attachment; an encrypt holds the container and its armored text,
// twice its size. Within the 2 GiB that the page's memory is allowed to grow to, this leaves
// room for all of that at once.
inline constexpr std::size_t kPageLimitBytes = std::size_t(512) << 20;

struct WebAttachment {
    std::string name;         // as the program names it on arrival (safe, visible, numbered)
    std::string renamedFrom;  // another attachment had the name: the name it had
    std::string hiddenName;   // the name before '_' went in front of its leading dot
    std::span<const std::uint8_t> bytes;
    bool partial = false;     // what arrived of an attachment that the end of the message cut
    std::uint32_t promised = 0;  // partial: the size the message gave it
};

struct DecryptOutcome {
    enum class Status {
        Ok,           // text and attachments are there (repaired, or read anyway, perhaps)
        NoMessage,    // message: why there is nothing to decrypt
        CheckFailed,  // message: the diagnosis; decrypting anyway gives what can be read
        Refused,      // message: why the page does not take it (too large, damaged parts)
    };
    Status status = Status::NoMessage;
    std::string message;
    std::string repaired;            // what a repair did ("line 12 had a digit missing: ...")
    std::vector<std::string> notes;  // for the user, in the window's words
    bool hasText = false;
    SecretBytes text;  // UTF-8, LF line breaks
    std::vector<WebAttachment> files;
};

// One decryption: owns the bytes that the outcome's attachments view, until the next one or
// Clear(). input: armored text (any text that holds it: an e-mail, a quoted reply, UTF-16) or,
// with encryptedFile, a .zlm file's bytes, deciphered in place. password: UTF-8. anyway: the
// user chose to read what can be read of a message whose check failed.
class WebDecryption {
public:
    const DecryptOutcome& Run(std::span<std::uint8_t> input, bool encryptedFile, std::string_view password,
                              bool anyway);

    // Run in two steps, for a caller that deciphers the bulk of the bytes itself (the page, in
    // several workers at once). Start gives the bytes to decipher in place with the password,
    // all of them as one buffer (an encrypted file's are the input itself, which the caller may
    // decipher as it reads it); empty: the outcome is there already. Then Finish, with the
    // bytes deciphered, ends as Run does. The input stays the caller's until Finish returns.
    std::span<std::uint8_t> Start(std::span<std::uint8_t> input, bool encryptedFile, std::string_view password,
                                  bool anyway);
    const DecryptOutcome& Finish();

    // The armored text may be read while it is still arriving (its blocks looked for, and
    // decoded as Decode does): the text's size, then its pieces, in order and where they lie in
    // the input, before Start takes the whole. Start uses what was read when the pieces were
    // all of its input and the text needs no conversion (an e-mail's or UTF-16), and reads the
    // text itself otherwise.
    void BeginText(std::size_t size);
    void FeedText(std::string_view piece);

    const DecryptOutcome& Outcome() const { return m_outcome; }
    void Clear();

private:
    TArmorBuffer::Checked decodeChecked();
    void finishArmor(const TArmorBuffer::Checked& decoded);
    void finishEncryptedFile();
    void Unpack(std::span<const std::uint8_t> container, bool checked);

    DecryptOutcome m_outcome;
    TArmorBuffer m_armor;
    SecretBytes m_repaired;
    // Between Start and Finish.
    std::unique_ptr<TBlowfish> m_cipher;
    std::span<std::uint8_t> m_deciphering;  // what Start gave; empty when Finish has nothing to do
    std::span<std::uint8_t> m_input;
    bool m_encryptedFile = false;
    bool m_anyway = false;
    std::string m_converted;  // the text of a saved e-mail or of UTF-16 text
    std::string_view m_text;  // the text the armor is read from
    std::vector<ArmorBlock> m_blocks;
    bool m_cutShort = false;
    // What BeginText and FeedText gave; once Start has taken it, its decoded bytes are the
    // message's.
    struct FedText {
        ArmorBlockFinder finder;
        ArmorStreamDecoder decoder;
        SecretBytes decoded;  // room for Decode's bytes of the whole text
        std::size_t decodedSize = 0;
        std::size_t consumed = 0;  // of the text, by the decoder
        const char* from = nullptr;
        std::size_t size = 0;      // of the text fed so far
        std::size_t expected = 0;  // of the whole text
        void Decode(bool last);
    };
    std::unique_ptr<FedText> m_fed;
};

// Deciphers the whole blocks of bytes in place with the password (UTF-8), as the message's
// deciphering does: a piece of a message that starts on one of its blocks gives the bytes that
// deciphering the whole gives there.
void Decipher(std::span<std::uint8_t> bytes, std::string_view password);

// One encryption, in two steps so that the page can read each attachment straight into its place.
class WebEncryption {
public:
    // Checks the message as the program does before it asks for the password and lays out its
    // container; throws std::invalid_argument with the user's message when it cannot be sent.
    // text: UTF-8; names: the attachments' file names (UTF-8), sizes: theirs. Notes for the user
    // (empty files left out) come back.
    std::vector<std::string> Prepare(std::string_view text, const std::vector<std::string>& names,
                                     const std::vector<std::uint64_t>& sizes);
    // Where attachment i's bytes go.
    std::span<std::uint8_t> FileBytes(std::size_t index);
    // Enciphers the container with the password (UTF-8): the encrypted file's bytes, or their
    // armored text.
    std::span<const std::uint8_t> Finish(std::string_view password, bool armored);
    void Clear();

private:
    std::optional<ContainerWriter> m_writer;
    SecretBytes m_result;
};

} // namespace zelmarin::web
