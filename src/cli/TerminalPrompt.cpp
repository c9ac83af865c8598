// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TerminalPrompt.h"

#include "cli/CliError.h"

#include "cli/SignalCleanup.h"

#include <vector>

#ifdef _WIN32
#include <windows.h>
#else

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zelmarin::cli {

#ifdef _WIN32

std::optional<SecretBytes> promptHidden(const std::string& prompt)
{
    const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (output == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
        CloseHandle(input);
        if (output != INVALID_HANDLE_VALUE)
            CloseHandle(output);
        return std::nullopt;
    }
    DWORD count = 0;
    std::vector<wchar_t, WipingAllocator<wchar_t>> line;
    bool complete = false;
    {
        // Echo goes off before the prompt shows: whatever is typed once it is there stays hidden.
        HiddenConsoleInput quiet(input, mode);
        WriteConsoleA(output, prompt.data(), DWORD(prompt.size()), &count, nullptr);
        wchar_t c = 0;
        while (ReadConsoleW(input, &c, 1, &count, nullptr) && count == 1) {
            if (c == L'\n') {
                complete = true;
                break;
            }
            if (c != L'\r')
                line.push_back(c);
        }
    }
    WriteConsoleA(output, "\r\n", 2, &count, nullptr);
    CloseHandle(output);
    CloseHandle(input);
    if (!complete)
        throw CliError("no password entered");
    const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0, nullptr, nullptr);
    SecretBytes utf8(std::size_t(size), 0);
    WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), reinterpret_cast<char*>(utf8.data()), size,
                        nullptr, nullptr);
    return utf8;
}

#else

std::optional<SecretBytes> promptHidden(const std::string& prompt)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    SecretBytes line;
    bool complete = false;
    {
        HiddenInputTerminal quiet(fd, prompt);
        if (!quiet.active()) {
            ::close(fd);
            return std::nullopt;
        }
        // A prompt that cannot be shown is no reason not to read the answer.
        [[maybe_unused]] const ssize_t shown = ::write(fd, prompt.data(), prompt.size());
        char c = 0;
        int restarts = quiet.restarts();
        for (;;) {
            const ssize_t got = ::read(fd, &c, 1);
            if (restarts != quiet.restarts()) {
                // Ctrl-Z and fg dropped what was typed and asked again: start over.
                restarts = quiet.restarts();
                line.clear();
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            if (c == '\n') {
                complete = true;
                break;
            }
            line.push_back(static_cast<std::uint8_t>(c));
        }
    }
    ::close(fd);
    if (!complete)
        throw CliError("no password entered");
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

#endif

} // namespace zelmarin::cli
