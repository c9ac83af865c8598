// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Password.h"

#include "cli/CliError.h"
#include "cli/Messages.h"
#include "cli/InputFile.h"
#include "cli/TerminalPrompt.h"
#include "crypto/blowfish.h"
#include "crypto/codepage.h"
#include "strength/PasswordStrength.h"
#include "strength/SearchTime.h"

#include "cli/Limits.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

namespace zelmarin::cli {

namespace {

// ZELMARIN_PASSWORD as it was at start; the environment no longer has it.
std::optional<SecretBytes> g_environmentPassword;

SecretBytes fromFile(const std::string& name)
{
    SecretBytes password = readInput(name, kPasswordFileLimit);
    if (AsText(password).ends_with("\r\n"))
        password.resize(password.size() - 2);
    else if (AsText(password).ends_with('\n'))
        password.pop_back();
    return password;
}

// Without the estimator (a build that lacks zxcvbn) the length is all there is to go by.
constexpr std::size_t kAdvisedPasswordLength = 12;
constexpr const char* kPassphraseHint =
    "use five or more random words; 'zelmarin-cli passphrase' makes such a passphrase";

std::size_t characterCount(std::string_view utf8)
{
    std::size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // continuation bytes do not count
    return count;
}

void warnOfWeakPassword(std::span<const std::uint8_t> password)
{
    if (password.empty()) {
        say::warning("empty password; anyone who has the message can decrypt it");
        return;
    }
    const std::optional<double> bits = strength::estimateBits(password);
    if (!bits) {
        const std::size_t length = characterCount(AsText(password));
        if (length >= kAdvisedPasswordLength)
            return;
        say::warning("the password has only " + std::to_string(length) + " characters; use " +
                     std::to_string(kAdvisedPasswordLength) + " or more");
        say::hint(kPassphraseHint);
        return;
    }
    if (!strength::isWeak(*bits))
        return;
    const std::string card = strength::durationText(strength::searchSeconds(*bits, strength::kGraphicsCardGuessesPerSecond));
    const std::string core = strength::durationText(strength::searchSeconds(*bits, strength::kCoreGuessesPerSecond));
    say::warning("a weak password: one graphics card finds it in " + card + ", one processor core in " + core);
    say::hint(kPassphraseHint);
}

} // namespace

void takePasswordFromEnvironment()
{
    const char* value = std::getenv("ZELMARIN_PASSWORD");
    if (!value)
        return;
    g_environmentPassword.emplace(ToSecret(value));
    // unsetenv() drops the entry from the list but leaves its bytes where the system put them
    // at start, which /proc/PID/environ shows: they are wiped there first.
    char* entry = const_cast<char*>(value) - (sizeof "ZELMARIN_PASSWORD=" - 1);
    const std::size_t size = std::strlen(entry);
#ifdef _WIN32
    _putenv_s("ZELMARIN_PASSWORD", "");
    (void)size;
#else
    ::unsetenv("ZELMARIN_PASSWORD");
    SecureWipe(entry, size);
#endif
}

SecretBytes readPassword(const std::optional<std::string>& passwordFile, PasswordUse use)
{
    if (passwordFile) {
        if (*passwordFile == "-")
            throw CliError("the password file cannot be standard input");
        return fromFile(*passwordFile);
    }
    if (g_environmentPassword) {
        SecretBytes password = std::move(*g_environmentPassword);
        g_environmentPassword.reset();
        return password;
    }
    std::optional<SecretBytes> typed = promptHidden("Password: ");
    if (!typed)
        throw CliError("no password: there is no terminal to ask on; "
                       "use --password-file F or the environment variable ZELMARIN_PASSWORD");
    if (use == PasswordUse::Encrypt) {
        const std::optional<SecretBytes> again = promptHidden("Repeat password: ");
        if (!again)
            throw CliError("no password entered");
        if (*again != *typed)
            throw CliError("the two passwords do not match");
    }
    return std::move(*typed);
}

void keyWithPassword(TBlowfish& cipher, const std::optional<std::string>& passwordFile, PasswordUse use)
{
    const SecretBytes text = readPassword(passwordFile, use);
    if (use == PasswordUse::Encrypt)
        warnOfWeakPassword(text);
    const SecretBytes wire = ToWireBytes(text);
    cipher.SetKey(wire);
}

} // namespace zelmarin::cli
