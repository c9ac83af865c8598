#pragma once

#include <string>

namespace zelmarin::cli {

// What a termination signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE) must undo before the
// program ends: temporary files are deleted and a terminal left without echo gets it back;
// then the program ends by the same signal, as if it had not been caught. A signal that was
// ignored when the program started (nohup) stays ignored. Installed once, first thing.
// On Windows the console's control events (Ctrl-C, Ctrl-Break, closing the console, logging off,
// shutting down) delete the temporary files and end the program as Ctrl-C would.
void installSignalCleanup();

// A temporary file that a termination signal deletes, from registration until it is
// unregistered (after it was renamed into place or removed).
class TemporaryFileRegistration {
public:
    explicit TemporaryFileRegistration(const std::string& path);
    ~TemporaryFileRegistration();
    TemporaryFileRegistration(const TemporaryFileRegistration&) = delete;
    TemporaryFileRegistration& operator=(const TemporaryFileRegistration&) = delete;

private:
    std::size_t m_slot;
};

#ifdef _WIN32
// While it lives, the console input is in its no-echo mode for a prompt: a control event
// (Ctrl-C at the prompt) gives the console its mode back before the program ends, since the
// mode outlives the program and the shell would go on without echo.
class HiddenConsoleInput {
public:
    HiddenConsoleInput(void* input, unsigned long savedMode);
    ~HiddenConsoleInput();
    HiddenConsoleInput(const HiddenConsoleInput&) = delete;
    HiddenConsoleInput& operator=(const HiddenConsoleInput&) = delete;
};
#else
// While it lives, the terminal fd is in its no-echo mode for a prompt: a termination signal
// restores the terminal's mode first, and Ctrl-Z restores it for the shell, stops, and on
// fg switches echo off again and shows the prompt anew (what was typed before is dropped).
class HiddenInputTerminal {
public:
    HiddenInputTerminal(int fd, const std::string& prompt);
    ~HiddenInputTerminal();
    HiddenInputTerminal(const HiddenInputTerminal&) = delete;
    HiddenInputTerminal& operator=(const HiddenInputTerminal&) = delete;
    // Whether the terminal could be read and switched (false: not a terminal).
    bool active() const { return m_active; }
    // How often the prompt was shown anew after Ctrl-Z and fg.
    int restarts() const;

private:
    bool m_active = false;
};
#endif

} // namespace zelmarin::cli
