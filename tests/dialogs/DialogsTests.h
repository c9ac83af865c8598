// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Each test class of this executable runs through one of these; main() runs them all.
int runCheckPwdFormTests(int argc, char** argv);
int runFPropertiesTests(int argc, char** argv);
int runFHelpTests(int argc, char** argv);
int runMessageBoxTests(int argc, char** argv);
