// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace zelmarin {

// What the window program was asked on its command line: nothing (the usual start), one
// encrypted file to decrypt (what the desktop passes when the user opens a .zlm file), or
// --help / --version. Anything else is refused before a window appears.
class CommandLine {
public:
    enum class Action { Start, ShowHelp, ShowVersion, Refuse };

    // `arguments` as QCoreApplication::arguments() gives them: the program's own name first,
    // Qt's options already taken out. The file must exist and be readable now.
    static CommandLine parse(const QStringList& arguments);
    // The same for main()'s arguments, before any application object exists.
    static CommandLine parse(int argc, const char* const* argv);

    Action action() const { return m_action; }
    // Start: the absolute path of the file to decrypt, or empty for a start without one.
    const QString& cryptFile() const { return m_cryptFile; }
    // ShowHelp and ShowVersion: the text for standard output; Refuse: the text for standard
    // error. Empty for Start.
    const QString& output() const { return m_output; }
    // 0 after help or version, 2 for a refused command line.
    int exitCode() const { return m_action == Action::Refuse ? 2 : 0; }

    // Writes output() to standard output or standard error and returns exitCode().
    int answer() const;

    static QString helpText();
    static QString versionText();

private:
    static CommandLine refuse(const QString& reason, bool showUsage);

    Action m_action = Action::Start;
    QString m_cryptFile;
    QString m_output;
};

} // namespace zelmarin
