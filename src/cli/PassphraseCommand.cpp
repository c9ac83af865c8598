// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/PassphraseCommand.h"

#include "cli/CliError.h"
#include "cli/Messages.h"
#include "strength/Passphrase.h"
#include "strength/SearchTime.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace zelmarin::cli {

int runPassphrase(const PassphraseOptions& options)
{
    SecretBytes passphrase;
    try {
        passphrase = strength::makePassphrase(options.words);
    } catch (const std::runtime_error& error) {
        throw CliError(error.what());
    }
    passphrase.push_back('\n');
    if (std::fwrite(passphrase.data(), 1, passphrase.size(), stdout) != passphrase.size() || std::fflush(stdout) != 0)
        throw CliError("cannot write to standard output");
    const double bits = strength::passphraseBits(options.words);
    char bitsText[32];
    std::snprintf(bitsText, sizeof bitsText, "%.1f", bits);
    say::note(std::to_string(options.words) + " words from a list of 7,776: " + bitsText +
              " bits; one graphics card searches them all in " +
              strength::durationText(strength::searchSeconds(bits, strength::kGraphicsCardGuessesPerSecond)));
    say::hint("agree it with the recipient face to face or by telephone, never in the same e-mail");
    return kExitOk;
}

} // namespace zelmarin::cli
