#include "cli/Usage.h"

namespace zelmarin::cli {

namespace {

constexpr std::string_view kTopUsage =
    "Usage: zelmarin-cli encrypt [options]\n"
    "       zelmarin-cli decrypt [options] [INPUT|-]\n"
    "       zelmarin-cli --help | --version\n"
    "\n"
    "Encrypts a message and attachments into armored text or an encrypted file (.zlm), and\n"
    "decrypts them again; the same formats as the Zelmarin window.\n"
    "\n"
    "The password comes from --password-file F (its content without one trailing line\n"
    "break), else from the environment variable ZELMARIN_PASSWORD, else it is asked for\n"
    "on the terminal. It is never taken on the command line.\n"
    "\n"
    "Exit status: 0 success, 1 usage, input or output error,\n"
    "             2 password incorrect or message corrupt.\n"
    "\n"
    "Run 'zelmarin-cli encrypt --help' or 'zelmarin-cli decrypt --help' for the options.\n";

constexpr std::string_view kEncryptUsage =
    "Usage: zelmarin-cli encrypt [--password-file F] [--message F|-] [--attach FILE]...\n"
    "                            [--zlm] [--output F]\n"
    "\n"
    "Encrypts a message and attachments with the password.\n"
    "\n"
    "  --password-file F  read the password from F (one trailing line break is dropped)\n"
    "  --message F|-      the message text (UTF-8) from F, or '-' for standard input;\n"
    "                     without it the message is empty\n"
    "  --attach FILE      attach FILE under its bare file name; repeat for more, in order;\n"
    "                     empty files are left out\n"
    "  --zlm              write the encrypted file (.zlm) instead of armored text\n"
    "  --output F         write to F (replaced as a whole) instead of standard output\n"
    "  -h, --help         show this help\n";

constexpr std::string_view kDecryptUsage =
    "Usage: zelmarin-cli decrypt [--password-file F] [--zlm] [--output-dir D] [--force]\n"
    "                            [--salvage] [INPUT|-]\n"
    "\n"
    "Decrypts armored text (found anywhere in INPUT, e.g. a whole e-mail) or, with --zlm or\n"
    "an INPUT ending in .zlm, an encrypted file. Without INPUT, or with '-', standard input\n"
    "is read. The message text goes to standard output; attachments are written into D.\n"
    "\n"
    "  --password-file F  read the password from F (one trailing line break is dropped)\n"
    "  --zlm              the input is an encrypted file, not armored text\n"
    "  --output-dir D     write attachments into the folder D (default: the current one)\n"
    "  --force            replace files that already exist in D\n"
    "  --salvage          when the check fails, still unpack what can be read\n"
    "  -h, --help         show this help\n";

} // namespace

std::string_view usageText(std::string_view command)
{
    if (command == "encrypt")
        return kEncryptUsage;
    if (command == "decrypt")
        return kDecryptUsage;
    return kTopUsage;
}

std::string versionText()
{
    return std::string("zelmarin-cli ") + ZELMARIN_VERSION;
}

} // namespace zelmarin::cli
