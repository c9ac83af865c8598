# SPDX-License-Identifier: GPL-3.0-or-later
# zelmarin_add_gtest(<target>): registers a GoogleTest program with ctest. Natively each case
# becomes a test of its own, named <target>.<Suite>.<Case>, so a failure names its case and
# ctest -j spreads the cases over the cores; the list is read from the program when ctest starts
# (PRE_TEST), so building costs nothing extra. Where every start of a program goes through a
# slow emulator (node for the web build, Wine for Windows), one test runs the whole program.
include(GoogleTest)

function(zelmarin_add_gtest target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
  else()
    gtest_discover_tests(${target} TEST_PREFIX "${target}." DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120)
  endif()
endfunction()
