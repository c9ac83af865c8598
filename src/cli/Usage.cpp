// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Usage.h"

namespace zelmarin::cli {

namespace {

// The help for the whole program, returned for the empty command and for any name that usageText
// does not match. The exit statuses it lists (0, 1 and 2) are only text, so they must be kept in
// step by hand with the values the program returns.
constexpr std::string_view kTopUsage =
    "Usage: zelmarin-cli encrypt [options]\n"
    "       zelmarin-cli decrypt [options] [INPUT|-]\n"
    "       zelmarin-cli web-page [-o F] [-q]\n"
    "       zelmarin-cli passphrase [--words N]\n"
    "       zelmarin-cli -h|--help | -V|--version\n"
    "\n"
    "Encrypts a message and attachments into armored text or an encrypted file (.zlm), and\n"
    "decrypts them again; the same formats as the Zelmarin window. Makes passphrases of\n"
    "random words to agree with the recipient.\n"
    "\n"
    "  -h, --help         show this help\n"
    "  -V, --version      show the version\n"
    "\n"
    "The password comes from --password-file F (its content without one trailing line\n"
    "break, at most 1 MiB), else from the environment variable ZELMARIN_PASSWORD, else it\n"
    "is asked for on the terminal. It is never taken on the command line. The password is\n"
    "the only protection: encrypt warns when one graphics card would find it within a year.\n"
    "\n"
    "Exit status: 0 success, 1 usage, input or output error,\n"
    "             2 password incorrect or message corrupt or damaged.\n"
    "\n"
    "Run 'zelmarin-cli COMMAND --help' (encrypt, decrypt, web-page, passphrase) for the\n"
    "options.\n";

// Help for encrypt, returned only for the exact name "encrypt". It is a constexpr string_view over
// a string literal, so the text lives for the whole run and a caller may keep the view it is
// given.
constexpr std::string_view kEncryptUsage =
    "Usage: zelmarin-cli encrypt [--password-file F] [--message F|-] [--attach FILE]...\n"
    "                            [--zlm] [-o F] [-q]\n"
    "\n"
    "Encrypts a message and attachments with the password. A message is at most 2 GiB.\n"
    "\n"
    "  --password-file F  read the password from F (one trailing line break is dropped)\n"
    "  --message F|-      the message text (UTF-8) from F, or '-' for standard input;\n"
    "                     without it, standard input when that is not a terminal, else\n"
    "                     an empty message\n"
    "  --attach FILE      attach FILE under its bare file name; repeat for more, in order;\n"
    "                     empty files are left out\n"
    "  --zlm              write the encrypted file (.zlm) instead of armored text\n"
    "  -o, --output F     write to F (replaced as a whole, keeping its permissions but no\n"
    "                     set-user-ID, set-group-ID or sticky bit) instead of\n"
    "                     standard output\n"
    "  -q, --quiet        no notes on standard error (warnings and errors still show)\n"
    "  -h, --help         show this help\n";

// Help for decrypt. The size limits, the search through saved e-mail and the '_' put before hidden
// names are described only here, so a change to any of them needs this text changed too.
constexpr std::string_view kDecryptUsage =
    "Usage: zelmarin-cli decrypt [--password-file F] [--zlm] [--output-dir D] [--force]\n"
    "                            [--salvage] [--allow-hidden] [--block N|last] [-q]\n"
    "                            [INPUT|-]\n"
    "\n"
    "Decrypts armored text (found anywhere in INPUT; at most 5 GiB) or, with --zlm or an\n"
    "INPUT ending in .zlm, an encrypted file (at most 2 GiB). A saved e-mail (a message,\n"
    "a Maildir file or an mbox; up to 64 MiB) is searched in the text of its text parts,\n"
    "decoded (base64, quoted-printable, character sets, HTML); UTF-16 text with its\n"
    "byte-order mark is read as UTF-8; any other input as it is. Without INPUT, or with\n"
    "'-', standard input is read. The message text goes to standard output first (on a\n"
    "terminal, control characters show as ^[ and the like); then the attachments are put\n"
    "into D, readable by you alone. An attachment whose name would make a hidden file (a\n"
    "leading '.') gets a '_' in front ('.bashrc' is written as '_.bashrc'), with a warning.\n"
    "\n"
    "  --password-file F  read the password from F (one trailing line break is dropped)\n"
    "  --zlm              the input is an encrypted file, not armored text\n"
    "  --output-dir D     write attachments into the folder D (default: the current one;\n"
    "                     made, readable by you alone, when it is not there)\n"
    "  --force            replace files that already exist in D (the new ones are\n"
    "                     readable by you alone too)\n"
    "  --salvage          when the check fails or the message is damaged, still unpack\n"
    "                     what can be read\n"
    "  --allow-hidden     keep a leading '.' in attachment names (hidden files)\n"
    "  --block N|last     when INPUT holds several messages (a reply quoting another),\n"
    "                     decrypt the Nth from the top, or the last (default: the first,\n"
    "                     with a note saying how many there are)\n"
    "  -q, --quiet        no notes on standard error (warnings and errors still show)\n"
    "  -h, --help         show this help\n";

// Help for web-page. It names zelmarin-web.html, the same file name that installedWebPage looks
// for beside the program or in ../share/zelmarin.
constexpr std::string_view kWebPageUsage =
    "Usage: zelmarin-cli web-page [-o F] [-q]\n"
    "\n"
    "Writes a copy of zelmarin-web.html, installed with the program: one web page that reads\n"
    "and answers messages in a browser, with nothing installed and nothing sent anywhere.\n"
    "Hand it to a recipient who has no Zelmarin; they can check its SHA-256 against the one\n"
    "published with the release.\n"
    "\n"
    "  -o, --output F     write the copy to F (default: zelmarin-web.html in the current\n"
    "                     folder; replaced as a whole)\n"
    "  -q, --quiet        no note on standard error (errors still show)\n"
    "  -h, --help         show this help\n";

// Help for passphrase. The range of 4 to 10 words, the default of 5 and the 7,776-word list size
// are stated only as text here.
constexpr std::string_view kPassphraseUsage =
    "Usage: zelmarin-cli passphrase [--words N]\n"
    "\n"
    "Prints a passphrase of N words, each drawn at random from the EFF long word list\n"
    "(7,776 words, 12.9 bits a word) with the system's secure random source, on standard\n"
    "output; its entropy and how long one graphics card needs to search through all such\n"
    "passphrases go to standard error. Agree it with the recipient by another channel.\n"
    "\n"
    "  --words N          the number of words, 4 to 10 (default: 5)\n"
    "  -h, --help         show this help\n";

} // namespace

// Compares the whole command name, with case counted, in a fixed order. Anything else falls
// through to kTopUsage, so "", a misspelled name or "Encrypt" all get the program's help. Every
// result views a static literal and never dangles.
std::string_view usageText(std::string_view command)
{
    if (command == "encrypt")
        return kEncryptUsage;
    if (command == "decrypt")
        return kDecryptUsage;
    if (command == "web-page")
        return kWebPageUsage;
    if (command == "passphrase")
        return kPassphraseUsage;
    return kTopUsage;
}

// Builds a new string on each call: "zelmarin-cli " followed by ZELMARIN_VERSION. Because it is
// appended with operator+, that macro must be a C string given by the build.
std::string versionText()
{
    return std::string("zelmarin-cli ") + ZELMARIN_VERSION;
}

} // namespace zelmarin::cli
