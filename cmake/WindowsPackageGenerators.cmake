# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack once per generator (cmake/WindowsPackage.cmake): the zip unpacks into one folder
# named Zelmarin, and the installer's name says what it is.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGING_INSTALL_PREFIX /Zelmarin)
elseif(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME}-setup)
endif()
