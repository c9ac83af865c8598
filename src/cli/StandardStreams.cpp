// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StandardStreams.h"

#include "cli/CliError.h"

#include <cerrno>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zelmarin::cli {

namespace {

// How much of a message's text is made visible before it is written.
constexpr std::size_t kShownChunk = 64 * 1024;

bool isTerminal(std::FILE* stream)
{
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

} // namespace

bool standardOutputIsTerminal()
{
    return isTerminal(stdout);
}

bool standardInputIsTerminal()
{
    return isTerminal(stdin);
}

void writeStandardOutput(std::string_view text)
{
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw CliError("cannot write to standard output: " + systemMessage(errno));
}

void writeMessageText(std::string_view text)
{
    if (!standardOutputIsTerminal()) {
        writeStandardOutput(text);
        return;
    }
    // Shown a piece at a time, so that a long text needs no second copy.
    std::string shown;
    shown.reserve(kShownChunk + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7F) || c > 0xC2) {
            shown.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7F) {
            shown.push_back('^');
            shown.push_back(static_cast<char>(c ^ 0x40));
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80) {
            constexpr char kDigits[] = "0123456789ABCDEF";
            const auto code = static_cast<unsigned char>(text[++i]);
            shown += "<U+00";
            shown.push_back(kDigits[code >> 4]);
            shown.push_back(kDigits[code & 0xF]);
            shown.push_back('>');
        } else {
            shown.push_back(static_cast<char>(c));
        }
        if (shown.size() >= kShownChunk) {
            writeStandardOutput(shown);
            shown.clear();
        }
    }
    writeStandardOutput(shown);
}

void occupyClosedStandardStreams()
{
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
#endif
}

} // namespace zelmarin::cli
