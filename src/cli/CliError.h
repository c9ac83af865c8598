// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace zelmarin::cli {

inline constexpr int kExitOk = 0;
// Usage, input and output errors.
inline constexpr int kExitFailure = 1;
// The checksum did not match: wrong password or a damaged message.
inline constexpr int kExitBadChecksum = 2;

// An error that ends the command: its text goes to standard error, followed by the hint (what
// to do about it) when there is one; its code is the exit status.
class CliError : public std::runtime_error {
public:
    explicit CliError(const std::string& message, int exitCode = kExitFailure)
        : std::runtime_error(message), m_exitCode(exitCode)
    {
    }
    CliError(const std::string& message, std::string hint, int exitCode = kExitFailure)
        : std::runtime_error(message), m_hint(std::move(hint)), m_exitCode(exitCode)
    {
    }
    const std::string& hint() const { return m_hint; }
    int exitCode() const { return m_exitCode; }

private:
    std::string m_hint;
    int m_exitCode;
};

// The system's own words for an errno value ("Permission denied").
inline std::string systemMessage(int error)
{
    return std::generic_category().message(error);
}

// A command line that cannot be understood; without a hint of its own, the message is followed
// by a pointer to --help.
class UsageError : public CliError {
public:
    UsageError(const std::string& message, const std::string& command, std::string hint = {})
        : CliError(message, std::move(hint)), m_command(command)
    {
    }
    // "encrypt", "decrypt" or "" for the top level.
    const std::string& command() const { return m_command; }

private:
    std::string m_command;
};

} // namespace zelmarin::cli
