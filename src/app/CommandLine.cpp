// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include <QFileInfo>

#include <cstdio>

#ifndef ZELMARIN_VERSION
#error "ZELMARIN_VERSION must be defined by the build (from project() in the top-level CMakeLists.txt)"
#endif

namespace zelmarin {

namespace {

const QString kUsage = QStringLiteral("Usage: zelmarin [FILE.zlm]\n");
const QString kTryHelp = QStringLiteral("Try 'zelmarin --help' for more information.\n");

bool isOption(const QString& argument) { return argument.size() > 1 && argument.startsWith(QLatin1Char('-')); }

} // namespace

QString CommandLine::helpText()
{
    return kUsage
        + QStringLiteral("Write a message, attach files and encrypt them with a password for sending by e-mail;\n"
                         "decrypt what you receive with the same password.\n"
                         "\n"
                         "With FILE.zlm, an encrypted file, the window opens ready to decrypt it:\n"
                         "type the password and press Enter.\n"
                         "\n"
                         "Options:\n"
                         "  -h, --help     show this help and exit\n"
                         "  -V, --version  show the version and exit\n"
                         "\n"
                         "zelmarin-cli encrypts and decrypts the same files from a terminal.\n"
                         "See zelmarin(1) and zelmarin-cli(1).\n");
}

QString CommandLine::versionText() { return QStringLiteral("zelmarin " ZELMARIN_VERSION "\n"); }

CommandLine CommandLine::refuse(const QString& reason, bool showUsage)
{
    CommandLine result;
    result.m_action = Action::Refuse;
    result.m_output = QStringLiteral("zelmarin: ") + reason + QLatin1Char('\n');
    if (showUsage)
        result.m_output += kUsage + kTryHelp;
    return result;
}

CommandLine CommandLine::parse(const QStringList& arguments)
{
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || !isOption(argument)) {
            files << argument;
            continue;
        }
        CommandLine answer;
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            answer.m_action = Action::ShowHelp;
            answer.m_output = helpText();
        } else if (argument == QLatin1String("-V") || argument == QLatin1String("--version")) {
            answer.m_action = Action::ShowVersion;
            answer.m_output = versionText();
        } else {
            return refuse(QStringLiteral("unknown option '%1'").arg(argument), true);
        }
        return answer;
    }

    if (files.size() > 1)
        return refuse(QStringLiteral("one file at a time: %1 were given").arg(files.size()), true);
    CommandLine start;
    if (files.isEmpty())
        return start;
    // Checked now rather than when the user decrypts: a wrong name typed in a terminal is told
    // there, before a window opens for nothing.
    const QFileInfo file(files.first());
    if (!file.exists())
        return refuse(QStringLiteral("'%1': no such file").arg(files.first()), false);
    if (!file.isFile())
        return refuse(QStringLiteral("'%1': not a file").arg(files.first()), false);
    if (!file.isReadable())
        return refuse(QStringLiteral("'%1': permission denied").arg(files.first()), false);
    start.m_cryptFile = file.absoluteFilePath();
    return start;
}

CommandLine CommandLine::parse(int argc, const char* const* argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return parse(arguments);
}

int CommandLine::answer() const
{
    if (!m_output.isEmpty()) {
        const QByteArray text = m_output.toLocal8Bit();
        std::FILE* stream = m_action == Action::Refuse ? stderr : stdout;
        std::fwrite(text.constData(), 1, std::size_t(text.size()), stream);
        std::fflush(stream);
    }
    return exitCode();
}

} // namespace zelmarin
