#include "cli/Cli.h"
#include "components/ProcessPrivacy.h"

int main(int argc, char** argv)
{
    // Before anything else: the password and the decrypted message never reach a core file.
    zelmarin::DisableCoreDumps();
    return zelmarin::cli::runCli(argc, argv);
}
