#include "cli/Cli.h"

int main(int argc, char** argv)
{
    return zelmarin::cli::runCli(argc, argv);
}
