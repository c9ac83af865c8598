// SPDX-License-Identifier: GPL-3.0-or-later
// The page's C interface over WebMessage: plain numbers and pointers in, a JSON answer out.
// Bytes (the input, the text, the attachments, the result) never pass through JSON: the page
// reads and writes them in the module's memory at the pointers given.

#include "web/WebMessage.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
#define EMSCRIPTEN_KEEPALIVE
#endif

namespace {

using zelmarin::web::DecryptOutcome;

zelmarin::web::WebDecryption g_decryption;
zelmarin::web::WebEncryption g_encryption;
std::string g_answer;  // the last JSON answer, which the page reads at once

void appendString(std::string& out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

void appendStrings(std::string& out, const std::vector<std::string>& texts)
{
    out += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i)
            out += ',';
        appendString(out, texts[i]);
    }
    out += ']';
}

std::string address(const void* p)
{
    return std::to_string(reinterpret_cast<std::uintptr_t>(p));
}

const char* failure(std::string_view message)
{
    g_answer = "{\"ok\":false,\"message\":";
    appendString(g_answer, message);
    g_answer += '}';
    return g_answer.c_str();
}

// What the page says when the browser gives the page no more memory.
constexpr std::string_view kNoMemory =
    "The browser gave this page too little memory for this message. Close other tabs and try again, "
    "or use Zelmarin itself.";

// Runs a command; whatever it throws becomes the page's message, and its state is dropped.
template <typename Work>
const char* guarded(Work&& work, void (*clear)())
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        clear();
        return failure(kNoMemory);
    } catch (const std::exception& error) {
        clear();
        return failure(error.what());
    }
}

void clearDecryption() { g_decryption.Clear(); }
void clearEncryption() { g_encryption.Clear(); }

const char* statusName(DecryptOutcome::Status status)
{
    switch (status) {
    case DecryptOutcome::Status::Ok: return "ok";
    case DecryptOutcome::Status::NoMessage: return "nomessage";
    case DecryptOutcome::Status::CheckFailed: return "checkfailed";
    case DecryptOutcome::Status::Refused: return "refused";
    }
    return "refused";
}

const char* describe(const DecryptOutcome& outcome)
{
    std::string& out = g_answer;
    out = "{\"ok\":true,\"status\":\"";
    out += statusName(outcome.status);
    out += "\",\"message\":";
    appendString(out, outcome.message);
    out += ",\"repaired\":";
    appendString(out, outcome.repaired);
    out += ",\"notes\":";
    appendStrings(out, outcome.notes);
    out += ",\"hasText\":";
    out += outcome.hasText ? "true" : "false";
    out += ",\"text\":" + address(outcome.text.data()) + ",\"textSize\":" + std::to_string(outcome.text.size());
    out += ",\"files\":[";
    for (std::size_t i = 0; i < outcome.files.size(); ++i) {
        const zelmarin::web::WebAttachment& file = outcome.files[i];
        out += i ? ",{\"name\":" : "{\"name\":";
        appendString(out, file.name);
        out += ",\"renamedFrom\":";
        appendString(out, file.renamedFrom);
        out += ",\"partial\":";
        out += file.partial ? "true" : "false";
        out += ",\"at\":" + address(file.bytes.data()) + ",\"size\":" + std::to_string(file.bytes.size()) + '}';
    }
    out += "]}";
    return out.c_str();
}

} // namespace

extern "C" {

// Memory for the page to fill (an input, a password); 0 when there is none to be had.
EMSCRIPTEN_KEEPALIVE std::uint8_t* zw_alloc(std::size_t size)
{
    return static_cast<std::uint8_t*>(std::malloc(size ? size : 1));
}

// Wipes and frees what zw_alloc gave.
EMSCRIPTEN_KEEPALIVE void zw_free(std::uint8_t* data, std::size_t size)
{
    if (!data)
        return;
    zelmarin::SecureWipe(data, size);
    std::free(data);
}

EMSCRIPTEN_KEEPALIVE double zw_limit()
{
    return double(zelmarin::web::kPageLimitBytes);
}

// Decrypts the input in place (see WebDecryption::Run); the answer's pointers stay valid until
// zw_decrypt_clear or the next decryption.
EMSCRIPTEN_KEEPALIVE const char* zw_decrypt(std::uint8_t* input, std::size_t size, int encryptedFile,
                                            const char* password, std::size_t passwordSize, int anyway)
{
    return guarded([&] {
        return describe(g_decryption.Run({input, size}, encryptedFile != 0, {password, passwordSize}, anyway != 0));
    }, clearDecryption);
}

// zw_decrypt in two steps, for a page that deciphers in several workers at once: the answer of
// zw_decrypt_start is that of zw_decrypt when the outcome is there already; otherwise it is
// {"ok":true,"status":"decipher","at":...,"size":...}, the bytes to decipher in place (with
// zw_decipher, in any pieces of whole blocks from their start) before zw_decrypt_finish.
EMSCRIPTEN_KEEPALIVE const char* zw_decrypt_start(std::uint8_t* input, std::size_t size, int encryptedFile,
                                                  const char* password, std::size_t passwordSize, int anyway)
{
    return guarded([&] {
        const std::span<std::uint8_t> bytes =
            g_decryption.Start({input, size}, encryptedFile != 0, {password, passwordSize}, anyway != 0);
        if (bytes.empty())
            return describe(g_decryption.Outcome());
        g_answer = "{\"ok\":true,\"status\":\"decipher\",\"at\":" + address(bytes.data()) +
                   ",\"size\":" + std::to_string(bytes.size()) + '}';
        return g_answer.c_str();
    }, clearDecryption);
}

// The armored text that zw_decrypt_start will take, as it arrives: its pieces in order, each
// where it lies in the input (see WebDecryption::FeedText).
EMSCRIPTEN_KEEPALIVE void zw_text_begin(std::size_t size)
{
    guarded([&] {
        g_decryption.BeginText(size);
        return "";
    }, clearDecryption);
}

EMSCRIPTEN_KEEPALIVE void zw_text_feed(const char* piece, std::size_t size)
{
    guarded([&] {
        g_decryption.FeedText({piece, size});
        return "";
    }, clearDecryption);
}

EMSCRIPTEN_KEEPALIVE const char* zw_decrypt_finish()
{
    return guarded([&] { return describe(g_decryption.Finish()); }, clearDecryption);
}

// Deciphers size bytes at data in place with the password's key: one piece of what
// zw_decrypt_start gave, here or in another worker's module. A piece that starts on a block
// of the whole leaves the bytes as the whole's deciphering would.
EMSCRIPTEN_KEEPALIVE void zw_decipher(std::uint8_t* data, std::size_t size, const char* password,
                                      std::size_t passwordSize)
{
    zelmarin::web::Decipher({data, size}, {password, passwordSize});
}

EMSCRIPTEN_KEEPALIVE void zw_decrypt_clear()
{
    g_decryption.Clear();
    zelmarin::SecureWipe(g_answer.data(), g_answer.size());
}

// Lays out a message: text (UTF-8), the attachments' names (UTF-8, each ended by a zero byte)
// and sizes. The answer gives where each attachment's bytes go.
EMSCRIPTEN_KEEPALIVE const char* zw_encrypt_prepare(const char* text, std::size_t textSize, const char* names,
                                                    std::size_t namesSize, const double* sizes, std::size_t count)
{
    return guarded([&] {
        std::vector<std::string> fileNames;
        std::vector<std::uint64_t> fileSizes;
        std::string_view rest(names, namesSize);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t end = rest.find('\0');
            fileNames.emplace_back(rest.substr(0, end));
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            fileSizes.push_back(std::uint64_t(sizes[i]));
        }
        const std::vector<std::string> notes = g_encryption.Prepare({text, textSize}, fileNames, fileSizes);
        std::string& out = g_answer;
        out = "{\"ok\":true,\"notes\":";
        appendStrings(out, notes);
        out += ",\"files\":[";
        for (std::size_t i = 0; i < count; ++i) {
            const std::span<std::uint8_t> place = g_encryption.FileBytes(i);
            out += (i ? ",[" : "[") + address(place.data()) + ',' + std::to_string(place.size()) + ']';
        }
        out += "]}";
        return out.c_str();
    }, clearEncryption);
}

// Enciphers the message laid out (armored text or an encrypted file's bytes).
EMSCRIPTEN_KEEPALIVE const char* zw_encrypt_finish(const char* password, std::size_t passwordSize, int armored)
{
    return guarded([&] {
        const std::span<const std::uint8_t> result = g_encryption.Finish({password, passwordSize}, armored != 0);
        g_answer = "{\"ok\":true,\"at\":" + address(result.data()) + ",\"size\":" + std::to_string(result.size()) + '}';
        return g_answer.c_str();
    }, clearEncryption);
}

EMSCRIPTEN_KEEPALIVE void zw_encrypt_clear()
{
    g_encryption.Clear();
}

} // extern "C"
