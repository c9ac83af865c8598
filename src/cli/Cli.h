// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace zelmarin::cli {

// The whole program: reads the command line, runs the command, reports errors on standard
// error and returns the exit status.
int runCli(int argc, char** argv);

} // namespace zelmarin::cli
