# SPDX-License-Identifier: GPL-3.0-or-later
# The flags that make a build fit to hand out, for every target at once (the `release` and
# `package` presets turn them on; development builds keep paths gdb can follow):
# - ZELMARIN_HARDENING: Debian's own hardening flags, as dpkg-buildflags gives them with
#   hardening=+all, plus what Debian 12's dpkg does not hand out yet (stack-clash and
#   control-flow protection) and PIE; for Windows the mingw equivalents and the PE header bits.
# - ZELMARIN_REPRODUCIBLE: no build folder in the binaries, and no link time in Windows ones,
#   so that two builds of one commit give the same bytes wherever and whenever they run.
option(ZELMARIN_HARDENING "Build with Debian's hardening flags (Windows: their mingw equivalents)" OFF)
option(ZELMARIN_REPRODUCIBLE "Keep build paths and link times out of the binaries" OFF)

if(ZELMARIN_REPRODUCIBLE)
  # GCC takes the last matching map; the build folder usually lies inside the source tree.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
  if(WIN32)
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
endif()

if(NOT ZELMARIN_HARDENING)
  return()
endif()

if(WIN32)
  # mingw's stack protector lives in libssp-0.dll, which the package then ships; ASLR (with
  # 64-bit entropy) and DEP are binutils' defaults today and stated here so they stay.
  add_compile_options(-fstack-protector-strong -D_FORTIFY_SOURCE=2)
  add_link_options(-fstack-protector-strong -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
  return()
endif()

find_program(ZELMARIN_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
set(ZELMARIN_HARDENING_CXXFLAGS)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
      ${ZELMARIN_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # The build type chooses optimisation and debugging information, and the path map above is
  # made for this build's folders rather than for the folder dpkg-buildflags runs in.
  list(FILTER flags EXCLUDE REGEX "^-(O[0-9s]?|g|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
  if(kind STREQUAL "LDFLAGS")
    add_link_options(${flags})
  else()
    list(APPEND ZELMARIN_HARDENING_CXXFLAGS ${flags})
  endif()
endforeach()

# Debian 12's dpkg-buildflags predates its stackclash and branch features.
list(APPEND ZELMARIN_HARDENING_CXXFLAGS -fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
  list(APPEND ZELMARIN_HARDENING_CXXFLAGS -fcf-protection)
  # The linker marks a program as fit for IBT and shadow stacks only when every object says so,
  # and Debian 12's C library start files (Scrt1.o, crti.o, crtn.o) carry no such note although
  # all of our code is built for it; the marks are set here instead. A loader enables the
  # protection only when every library loaded carries them too.
  add_link_options(-Wl,-z,ibt -Wl,-z,shstk)
endif()
list(REMOVE_DUPLICATES ZELMARIN_HARDENING_CXXFLAGS)
add_compile_options(${ZELMARIN_HARDENING_CXXFLAGS})

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
message(STATUS "Hardening: ${ZELMARIN_HARDENING_CXXFLAGS}")
