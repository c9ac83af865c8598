// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Messages.h"

#include <cstdio>
#include <string>

namespace zelmarin::cli::say {

namespace {

constexpr std::string_view kPrefix = "zelmarin-cli: ";

void line(std::string_view kind, std::string_view text)
{
    // One write for the whole message, so that lines of two threads or processes do not mix.
    std::string out(kPrefix);
    out += kind;
    out += text;
    if (out.back() != '\n')
        out += '\n';
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

} // namespace

void error(std::string_view text)
{
    line("error: ", text);
}

void warning(std::string_view text)
{
    line("warning: ", text);
}

void note(std::string_view text)
{
    line("", text);
}

void hint(std::string_view text)
{
    line("hint: ", text);
}

std::string prefixed(std::string_view text)
{
    std::string out(kPrefix);
    out += text;
    return out;
}

} // namespace zelmarin::cli::say
