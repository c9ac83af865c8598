// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/WebMessage.h"

#include "cli/AttachmentNames.h"
#include "crypto/armor_blocks.h"
#include "crypto/blowfish.h"
#include "crypto/codepage.h"
#include "crypto/diagnosis.h"
#include "crypto/mail_text.h"
#include "crypto/text_charset.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace zelmarin::web {

namespace {

// How zelmarin-cli tells a saved e-mail from other text: by its first 64 KiB, and an e-mail is
// decoded only up to 64 MiB (a larger one is read as it is).
constexpr std::size_t kMailStartBytes = std::size_t(64) << 10;
constexpr std::size_t kMailBytes = std::size_t(64) << 20;

constexpr std::string_view kCutShort =
    "The message is cut short: the text ends after its start banner. The whole e-mail is needed, down to the "
    "end banner.";
constexpr std::string_view kNoMessage = "No encrypted message found.";

// A browser runs the first call of a WebAssembly function in its quick baseline code and only
// later calls in optimised code (it never switches inside a running loop): a large buffer goes
// through the cipher in pieces, so that all but the first few run optimised. Pieces are whole
// blocks, so the bytes come out as from one call.
constexpr std::size_t kCipherPiece = std::size_t(1) << 20;

void inPieces(TBlowfish& cipher, std::span<std::uint8_t> bytes, void (TBlowfish::*step)(std::span<std::uint8_t>))
{
    for (std::size_t at = 0; at < bytes.size(); at += kCipherPiece)
        (cipher.*step)(bytes.subspan(at, std::min(kCipherPiece, bytes.size() - at)));
}

void decipher(TBlowfish& cipher, std::span<std::uint8_t> bytes)
{
    inPieces(cipher, bytes, &TBlowfish::DecryptBuffer);
}

void keyWith(TBlowfish& cipher, std::string_view password)
{
    const SecretBytes text = ToSecret(password);
    cipher.SetKey(ToWireBytes(text));
}

std::string capitalised(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = char(text[0] - 'a' + 'A');
    return text;
}

// The names the attachments arrive under, as zelmarin-cli gives them in an empty folder: made
// safe and visible, fitted to 255 bytes, and numbered when another one of the message (letter
// case aside) has the name.
void nameAttachments(std::vector<WebAttachment>& files, const std::vector<std::string>& wireNames)
{
    std::set<std::string> reserved, unprefixed, assigned;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string safe = cli::safeAttachmentName(wireNames[i]);
        const std::string visible = VisibleFileName(safe);
        files[i].hiddenName = visible == safe ? std::string() : safe;
        files[i].name = files[i].partial
                            ? FitFileName(visible, kMaxFileNameBytes - std::string_view(".partial").size()) + ".partial"
                            : FitFileName(visible);
        reserved.insert(cli::foldCase(files[i].name));
        if (files[i].hiddenName.empty())
            unprefixed.insert(cli::foldCase(files[i].name));
    }
    std::map<std::string, int> nextNumber;
    for (WebAttachment& file : files) {
        const bool madeVisible = !file.hiddenName.empty();
        if (assigned.contains(cli::foldCase(file.name)) || (madeVisible && unprefixed.contains(cli::foldCase(file.name)))) {
            file.renamedFrom = file.name;
            int& number = nextNumber.try_emplace(cli::foldCase(file.name), 2).first->second;
            for (;; ++number) {
                std::string name = cli::numberedName(file.renamedFrom, number);
                if (name.size() > kMaxFileNameBytes)
                    name = FitFileName(file.renamedFrom, kMaxFileNameBytes, " (" + std::to_string(number) + ")");
                const std::string folded = cli::foldCase(name);
                if (!reserved.contains(folded) && !assigned.contains(folded)) {
                    file.name = std::move(name);
                    break;
                }
            }
            ++number;
        }
        assigned.insert(cli::foldCase(file.name));
    }
}

} // namespace

void Decipher(std::span<std::uint8_t> bytes, std::string_view password)
{
    TBlowfish cipher;
    keyWith(cipher, password);
    decipher(cipher, bytes);
}

void WebDecryption::Clear()
{
    m_outcome = DecryptOutcome();
    m_armor = TArmorBuffer();
    SecretBytes().swap(m_repaired);
    m_cipher.reset();
    m_deciphering = {};
    m_input = {};
    m_converted.clear();
    m_converted.shrink_to_fit();
    m_text = {};
    m_blocks.clear();
    m_cutShort = false;
    m_fed.reset();
}

const DecryptOutcome& WebDecryption::Run(std::span<std::uint8_t> input, bool encryptedFile, std::string_view password,
                                         bool anyway)
{
    const std::span<std::uint8_t> bytes = Start(input, encryptedFile, password, anyway);
    if (bytes.empty())
        return m_outcome;
    decipher(*m_cipher, bytes);
    return Finish();
}

std::span<std::uint8_t> WebDecryption::Start(std::span<std::uint8_t> input, bool encryptedFile,
                                             std::string_view password, bool anyway)
{
    std::unique_ptr<FedText> fed = std::move(m_fed);
    Clear();
    m_cipher = std::make_unique<TBlowfish>();
    keyWith(*m_cipher, password);
    m_input = input;
    m_encryptedFile = encryptedFile;
    m_anyway = anyway;
    if (encryptedFile) {
        if (input.empty())
            m_outcome.message = "The file is empty: there is nothing to decrypt.";
        else
            m_deciphering = input;
        return m_deciphering;
    }

    // A saved e-mail is read for the text a person sees in it, and UTF-16 text as UTF-8.
    m_text = std::string_view(reinterpret_cast<const char*>(input.data()), input.size());
    if (const Utf16Order order = Utf16OrderMark(m_text); order != Utf16Order::None) {
        Utf16Decoder decoder(order == Utf16Order::BigEndian);
        decoder.Feed(m_text, m_converted);
        decoder.Finish(m_converted);
        m_text = m_converted;
    } else if (LooksLikeMail(m_text.substr(0, kMailStartBytes), m_text.size() <= kMailStartBytes)) {
        if (m_text.size() <= kMailBytes) {
            m_converted = MailText(m_text);
            m_text = m_converted;
        } else {
            m_outcome.notes.emplace_back("This is an e-mail of more than 64 MiB; it is read as it is, its parts undecoded.");
        }
    }

    ArmorBlockFinder finder;
    if (!fed || m_text.data() != fed->from || m_text.size() != fed->size || m_text.size() != fed->expected)
        fed.reset();
    if (fed) {
        finder = std::move(fed->finder);
    } else {
        // In pieces, for the browser's optimised code (see kCipherPiece); the finder takes a
        // text in pieces of any size.
        for (std::size_t at = 0; at < m_text.size(); at += kCipherPiece)
            finder.Feed(m_text.substr(at, kCipherPiece));
    }
    finder.Finish();
    m_blocks = finder.TakeBlocks();
    m_cutShort = finder.CutShort();
    // Where no block is found, Decode would take every digit of the text: a date or a word in
    // capitals is no message.
    if (m_blocks.empty() && !finder.LongDigitLineSeen()) {
        m_outcome.message = m_cutShort ? kCutShort : kNoMessage;
        return {};
    }
    // The first reading of DecodeChecked (the whole text), left to the caller to decipher; when
    // its check fails, Finish reads the text again as DecodeChecked does.
    if (fed) {
        fed->Decode(true);
        m_fed = std::move(fed);
        m_deciphering = std::span(m_fed->decoded.data(), m_fed->decodedSize);
    } else {
        m_deciphering = m_armor.Decode(m_text);
    }
    if (m_deciphering.empty())
        finishArmor(decodeChecked());
    return m_deciphering;
}

void WebDecryption::BeginText(std::size_t size)
{
    Clear();
    m_fed = std::make_unique<FedText>();
    m_fed->expected = size;
    // Decode's bound, and room for the widest line kernel's stores past it.
    m_fed->decoded.resize(size / 2 + 64);
}

void WebDecryption::FeedText(std::string_view piece)
{
    if (!m_fed)
        return;
    FedText& fed = *m_fed;
    if (fed.size == 0)
        fed.from = piece.data();
    if (piece.data() != fed.from + fed.size || piece.size() > fed.expected - fed.size) {
        m_fed.reset();  // not the next piece of the text: Start reads it itself
        return;
    }
    for (std::size_t at = 0; at < piece.size(); at += kCipherPiece)
        fed.finder.Feed(piece.substr(at, kCipherPiece));
    fed.size += piece.size();
    fed.Decode(false);
}

void WebDecryption::FedText::Decode(bool last)
{
    // In pieces, for the browser's optimised code (see kCipherPiece). The decoder leaves the
    // start of a run of '<' or '>' at a piece's end for the next piece, which begins there.
    while (consumed < size) {
        const std::string_view piece(from + consumed, std::min(kCipherPiece, size - consumed));
        const bool lastPiece = last && consumed + piece.size() == size;
        std::uint8_t* const out = decoded.data() + decodedSize;
        const ArmorStreamDecoder::Step step = decoder.Feed(piece, out, lastPiece);
        consumed += step.consumed;
        if (step.restarted) {
            std::memmove(decoded.data(), out, step.bytes);  // what came before the run of '>' is void
            decodedSize = step.bytes;
        } else {
            decodedSize += step.bytes;
        }
        if (step.consumed == 0)
            break;  // a run's start that the next piece completes
    }
}

const DecryptOutcome& WebDecryption::Finish()
{
    if (m_deciphering.empty())
        return m_outcome;
    const std::span<std::uint8_t> deciphered = std::exchange(m_deciphering, {});
    if (m_encryptedFile)
        finishEncryptedFile();
    else if (ContainerChecksumOk(deciphered))
        finishArmor({deciphered, true});
    else
        finishArmor(decodeChecked());
    return m_outcome;
}

TArmorBuffer::Checked WebDecryption::decodeChecked()
{
    return m_armor.DecodeChecked(m_text, m_blocks, 0, [&](std::span<std::uint8_t> bytes) {
        decipher(*m_cipher, bytes);
        return ContainerChecksumOk(bytes);
    });
}

void WebDecryption::finishEncryptedFile()
{
    if (ContainerChecksumOk(m_input)) {
        Unpack(m_input, true);
        return;
    }
    const Diagnosis diagnosis = DiagnoseEncryptedFile(m_input);
    if (!m_anyway) {
        m_outcome.status = DecryptOutcome::Status::CheckFailed;
        m_outcome.message = capitalised(DiagnosisText(diagnosis)) + ".";
        return;
    }
    Unpack(m_input, false);
}

void WebDecryption::finishArmor(const TArmorBuffer::Checked& decoded)
{
    // Digits before a start banner with nothing after it are no message: the mail was cut.
    if (decoded.bytes.empty() || (!decoded.passed && m_blocks.empty() && m_cutShort)) {
        m_outcome.message = m_cutShort ? kCutShort : kNoMessage;
        return;
    }
    if (m_blocks.size() > 1)
        m_outcome.notes.push_back("The text holds " + std::to_string(m_blocks.size()) +
                                  " messages; this is the first. Paste another one alone to read it.");
    if (decoded.passed) {
        Unpack(decoded.bytes, true);
        return;
    }
    Diagnosis diagnosis = DiagnoseArmor(m_text, *m_cipher);
    if (diagnosis.repair) {
        m_repaired = std::move(diagnosis.repair->container);
        m_outcome.repaired = RepairText(*diagnosis.repair);
        Unpack(m_repaired, true);
        return;
    }
    if (!m_anyway) {
        m_outcome.status = DecryptOutcome::Status::CheckFailed;
        m_outcome.message = capitalised(DiagnosisText(diagnosis)) + ".";
        return;
    }
    Unpack(decoded.bytes, false);
}

void WebDecryption::Unpack(std::span<const std::uint8_t> container, bool checked)
{
    const UnpackResult unpacked = UnpackContainer(container);
    if (checked && !unpacked.reachedEnd && !unpacked.tooManyFiles) {
        // The check matched, yet the parts cannot all be read: made wrongly, or damaged on purpose.
        m_outcome.status = DecryptOutcome::Status::CheckFailed;
        m_outcome.message = "The message is damaged: its parts cannot all be read.";
        return;
    }
    m_outcome.status = DecryptOutcome::Status::Ok;
    if (unpacked.tooManyFiles)
        m_outcome.notes.push_back("This message holds more than " + std::to_string(kMaxAttachments) +
                                  " attachments. Only the first " + std::to_string(kMaxAttachments) +
                                  " have been unpacked; the others were left out.");
    std::vector<std::string> wireNames;
    for (const UnpackedRecord& record : unpacked.records) {
        if (record.kind == UnpackedRecord::Kind::Text) {
            // Each text record replaces the one before.
            m_outcome.text = FromCrLf(FromWireBytes(record.bytes));
            m_outcome.hasText = true;
            continue;
        }
        WebAttachment file;
        file.bytes = record.bytes;
        m_outcome.files.push_back(std::move(file));
        wireNames.push_back(record.name);
    }
    std::optional<std::string> cutName;
    if (unpacked.cutFile) {
        // Of a cut block, the bytes the cipher left as they came are no part of the file.
        const std::size_t kept = unpacked.cutFile->bytes.size() -
                                 std::min(unpacked.cutFile->bytes.size(), UndecipheredTail(container.size()));
        if (kept > 0) {
            WebAttachment file;
            file.bytes = unpacked.cutFile->bytes.first(kept);
            file.partial = true;
            file.promised = unpacked.cutFile->size;
            m_outcome.files.push_back(std::move(file));
            wireNames.push_back(unpacked.cutFile->name);
        } else {
            m_outcome.notes.push_back("The attachment " + cli::safeAttachmentName(unpacked.cutFile->name) +
                                      " is incomplete: none of its " + std::to_string(unpacked.cutFile->size) +
                                      " bytes arrived.");
        }
    }
    nameAttachments(m_outcome.files, wireNames);
    for (const WebAttachment& file : m_outcome.files) {
        if (file.partial)
            m_outcome.notes.push_back("The attachment " + cli::safeAttachmentName(wireNames.back()) +
                                      " is incomplete: " + std::to_string(file.promised - file.bytes.size()) + " of " +
                                      std::to_string(file.promised) + " bytes are missing. What arrived is in the list as " +
                                      file.name + ".");
        if (!file.hiddenName.empty())
            m_outcome.notes.push_back("'" + file.hiddenName + "' would be a hidden file; it is named '" + file.name + "'.");
    }
    if (!checked && !unpacked.reachedEnd && !unpacked.tooManyFiles)
        m_outcome.notes.emplace_back("The message is damaged after the parts recovered; the rest is lost.");
}

void WebEncryption::Clear()
{
    m_writer.reset();
    SecretBytes().swap(m_result);
}

std::vector<std::string> WebEncryption::Prepare(std::string_view text, const std::vector<std::string>& names,
                                                const std::vector<std::uint64_t>& sizes)
{
    Clear();
    if (text.find('\0') != std::string_view::npos)
        throw std::invalid_argument("The text holds a zero byte; only text can be sent as the message.");
    std::vector<std::string> notes;
    std::vector<std::string> wireNames;
    std::map<std::string, std::string> seen;  // folded name as it will arrive -> name given
    const SecretBytes wireText = ToWireBytes(ToCrLf(std::span(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                              text.size())));
    bool anyFile = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name.empty() || name == "." || name == "..")
            throw std::invalid_argument("An attachment has no file name.");
        if (sizes[i] > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
            throw std::invalid_argument("Cannot attach '" + name + "': an attachment must be smaller than 2 GiB.");
        // The recipient stores every attachment in one folder, often on a file system that
        // ignores letter case: two such names would end up as one file there.
        const std::string arrival = cli::foldCase(SafeFileName(name));
        if (const auto it = seen.find(arrival); it != seen.end())
            throw std::invalid_argument("Cannot attach '" + name + "': it has the same name as '" + it->second +
                                        "' (letter case aside); attachments need different names.");
        seen.emplace(arrival, name);
        wireNames.push_back(ToWireBytes(name));
        if (sizes[i] == 0)
            notes.push_back("'" + name + "' is empty and is left out (the format has no empty files).");
        else
            anyFile = true;
    }
    if (text.empty() && !anyFile)
        throw std::invalid_argument("There is nothing to encrypt: type a text or add a file.");
    if (ContainerSize(wireText.size(), wireNames, sizes) > kPageLimitBytes)
        throw std::invalid_argument("The message would be larger than 512 MiB, the most this page encrypts. "
                                    "Zelmarin itself sends messages of up to 2 GiB.");
    m_writer.emplace(wireText, wireNames, sizes);
    return notes;
}

std::span<std::uint8_t> WebEncryption::FileBytes(std::size_t index)
{
    if (!m_writer)
        return {};
    return m_writer->FileBytes(index);
}

std::span<const std::uint8_t> WebEncryption::Finish(std::string_view password, bool armored)
{
    if (!m_writer)
        return {};
    SecretBytes container = m_writer->Finish();
    m_writer.reset();
    TBlowfish cipher;
    keyWith(cipher, password);
    inPieces(cipher, container, &TBlowfish::EncryptBuffer);
    if (!armored) {
        m_result = std::move(container);
        return m_result;
    }
    m_result.resize(TArmorBuffer::EncodedLength(container.size()));
    TArmorBuffer::EncodeTo(container, reinterpret_cast<char*>(m_result.data()));
    return m_result;
}

} // namespace zelmarin::web
