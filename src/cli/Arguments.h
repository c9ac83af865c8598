// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zelmarin::cli {

struct EncryptOptions {
    std::optional<std::string> passwordFile;
    // "-": standard input; none: standard input when it is not a terminal, else an empty message
    std::optional<std::string> messageFile;
    std::vector<std::string> attachments;    // in the order given
    bool zlm = false;
    std::optional<std::string> output;       // none or "-": standard output
    bool quiet = false;                      // no notes on standard error when all goes well
};

struct DecryptOptions {
    std::optional<std::string> passwordFile;
    bool zlm = false;
    std::string outputDir = ".";
    bool force = false;
    bool salvage = false;
    std::string input = "-";  // "-": standard input
    bool quiet = false;
    bool allowHidden = false;  // keep a leading '.' in attachment names (else '_' goes in front)
    // --block: which message of an input holding several, from 1 at the top; 0: not given
    // (the first, with a note when there are others)
    std::size_t block = 0;
    bool blockLast = false;  // --block last
};

// web-page: a copy of the page that reads and answers messages in a browser.
struct WebPageOptions {
    std::string output = "zelmarin-web.html";
    bool quiet = false;
};

struct PassphraseOptions {
    int words = 5;  // 4 to 10
};

enum class Command { Help, Version, Encrypt, Decrypt, WebPage, Passphrase };

struct Invocation {
    Command command = Command::Help;
    // with Command::Help: "", "encrypt", "decrypt", "web-page" or "passphrase"
    std::string helpTopic;
    EncryptOptions encrypt;
    DecryptOptions decrypt;
    WebPageOptions webPage;
    PassphraseOptions passphrase;
};

// Reads the arguments after the program name. Throws UsageError for anything it cannot take,
// including any attempt to pass a password on the command line.
Invocation parseCommandLine(std::span<const std::string> args);

} // namespace zelmarin::cli
