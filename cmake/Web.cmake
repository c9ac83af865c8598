# SPDX-License-Identifier: GPL-3.0-or-later
# The web build (Emscripten): the core unchanged, the page's entry points and the page, and
# the core's own tests run as WebAssembly under node. The x86 loops fall back to the scalar
# ones; C++ exceptions are how the core reports bad input, so they stay on.
# Sized deallocation as GCC has it by default (clang 14 does not): the tests that check what
# the heap gets back see every block's size.
add_compile_options(-fexceptions -fsized-deallocation)
add_link_options(-fexceptions)

add_subdirectory(src/crypto)
add_subdirectory(src/web)

# GoogleTest from Debian's source package, compiled by em++ like the tests.
set(ZELMARIN_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built for the web tests")
if(EXISTS ${ZELMARIN_GTEST_SOURCE}/CMakeLists.txt)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ZELMARIN_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # GoogleTest's own code is not ours to hold to our warnings.
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
  add_subdirectory(tests/crypto)
  # The test data is read from the source tree, through node's file system.
  target_link_options(crypto_tests PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB
    -sENVIRONMENT=node)
  # This emscripten's loader fetches the .wasm when fetch exists, which node's own does not
  # do for a file path: node runs the tests with its fetch turned off.
  find_program(ZELMARIN_NODE NAMES node nodejs REQUIRED)
  set_target_properties(crypto_tests PROPERTIES CROSSCOMPILING_EMULATOR "${ZELMARIN_NODE};--no-experimental-fetch")
else()
  message(WARNING "GoogleTest's sources (${ZELMARIN_GTEST_SOURCE}, package googletest) are missing: "
                  "the core's tests are not built for WebAssembly")
endif()
