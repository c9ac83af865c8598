// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Cli.h"

#include "cli/Arguments.h"
#include "cli/CliError.h"
#include "cli/DecryptCommand.h"
#include "cli/EncryptCommand.h"
#include "cli/Messages.h"
#include "cli/PassphraseCommand.h"
#include "cli/Password.h"
#include "cli/SignalCleanup.h"
#include "cli/StandardStreams.h"
#include "cli/Usage.h"
#include "cli/WebPageCommand.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace zelmarin::cli {

namespace {

int runInvocation(const Invocation& invocation)
{
    switch (invocation.command) {
    case Command::Help:
        std::fputs(std::string(usageText(invocation.helpTopic)).c_str(), stdout);
        return kExitOk;
    case Command::Version:
        std::puts(versionText().c_str());
        return kExitOk;
    case Command::Encrypt:
        return runEncrypt(invocation.encrypt);
    case Command::Decrypt:
        return runDecrypt(invocation.decrypt);
    case Command::WebPage:
        return runWebPage(invocation.webPage);
    case Command::Passphrase:
        return runPassphrase(invocation.passphrase);
    }
    return kExitFailure;
}

} // namespace

int runCli(int argc, char** argv)
{
#ifdef _WIN32
    // Armor, encrypted files and attachments are bytes; no newline translation on the way.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    occupyClosedStandardStreams();
    installSignalCleanup();
    takePasswordFromEnvironment();
    try {
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        const int status = runInvocation(parseCommandLine(args));
        if (std::fflush(stdout) != 0)
            throw CliError("cannot write to standard output");
        return status;
    } catch (const UsageError& error) {
        say::error(error.what());
        say::hint(!error.hint().empty() ? error.hint()
                  : error.command().empty() ? std::string("see 'zelmarin-cli --help'")
                                            : "see 'zelmarin-cli " + error.command() + " --help'");
        return error.exitCode();
    } catch (const CliError& error) {
        say::error(error.what());
        if (!error.hint().empty())
            say::hint(error.hint());
        return error.exitCode();
    } catch (const std::bad_alloc&) {
        say::error("not enough memory");
    } catch (const std::exception& error) {
        say::error(error.what());
    }
    return kExitFailure;
}

} // namespace zelmarin::cli
