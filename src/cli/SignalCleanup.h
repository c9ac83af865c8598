// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#ifndef _WIN32
#include <csignal>
#endif

namespace zelmarin::cli {

// What a signal that ends the program must undo first: temporary files are deleted and a
// terminal left without echo gets it back; then the program ends by the same signal, as if it
// had not been caught. That is every signal whose default ends a process and that can be
// caught: the termination signals (INT, TERM, HUP, QUIT, PIPE), the timers and user signals
// (ALRM, VTALRM, PROF, USR1, USR2, XCPU) and the crashes (SEGV, BUS, FPE, ILL, ABRT, TRAP, SYS).
// SIGXFSZ is ignored instead, so that a write past the file-size limit fails and is reported
// like a full disk. A signal that was ignored when the program started (nohup) stays ignored.
// Installed once, first thing.
// On Windows the console's control events (Ctrl-C, Ctrl-Break, closing the console, logging off,
// shutting down) delete the temporary files and end the program as Ctrl-C would.
void installSignalCleanup();

// A temporary file that a termination signal deletes, from registration until it is
// unregistered (after it was renamed into place or removed).
class TemporaryFileRegistration {
public:
#ifdef _WIN32
    explicit TemporaryFileRegistration(const std::string& path);
#else
    // The file `name` in the open folder `folder` (which outlives the registration).
    TemporaryFileRegistration(int folder, const std::string& name);
#endif
    ~TemporaryFileRegistration();
    TemporaryFileRegistration(const TemporaryFileRegistration&) = delete;
    TemporaryFileRegistration& operator=(const TemporaryFileRegistration&) = delete;

private:
    std::size_t m_slot;
};

// While it lives, the signals that end the program wait (on Windows, the console's control
// events): for a short step that must be done whole, such as moving a message's files into place.
class TerminationSignalsHeld {
public:
    TerminationSignalsHeld();
    ~TerminationSignalsHeld();
    TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
    TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

private:
#ifndef _WIN32
    sigset_t m_previous;
#endif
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
