// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Cli.h"
#include "platform/ProcessPrivacy.h"

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv)
{
    // Before anything else: the password and the decrypted message never reach a core file.
    zelmarin::DisableCoreDumps();
#ifdef _WIN32
    // Our text is UTF-8 (the manifest makes it the active code page); the console shows it as
    // such only in code page 65001. The user's console gets its own code page back afterwards.
    const UINT consoleCodePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    const int status = zelmarin::cli::runCli(argc, argv);
    if (consoleCodePage != 0)
        SetConsoleOutputCP(consoleCodePage);
    return status;
#else
    return zelmarin::cli::runCli(argc, argv);
#endif
}
