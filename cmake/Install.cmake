# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` lays out for Linux desktops beside the two programs and the help file
# (which their own folders install): the launcher, the icon, the AppStream description, the
# .zlm file type, the manual pages and bash completion; and the Debian package made by
# `cpack -G DEB`. The tests in tests/install check the installed result.
include(GNUInstallDirs)

# The launcher's, the icon's, the description's and the file type's name; the window program
# gives the same one to the desktop (main.cpp), so the taskbar finds the launcher's icon.
set(ZELMARIN_APP_ID io.zelmarin.Zelmarin)
# The day this version was released; set it with the version in project().
set(ZELMARIN_RELEASE_DATE 2026-12-12)

# Windows gets a zip and an installer instead; other systems install only the programs and the help.
if(WIN32)
  include(WindowsPackage)
  return()
elseif(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

# Folders made by an install or a package are 0755 whatever the umask of whoever builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(ZELMARIN_LINUX_DIR ${PROJECT_SOURCE_DIR}/resources/linux)
set(ZELMARIN_STAGE_DIR ${CMAKE_BINARY_DIR}/linux)
set(ZELMARIN_ICON_SVG ${PROJECT_SOURCE_DIR}/resources/icons/tray.svg)
# Bitmap sizes for desktops and software centres that do not draw SVG icons themselves.
set(ZELMARIN_ICON_PNG_SIZES 16 22 24 32 48 64 128 256)

configure_file(${ZELMARIN_LINUX_DIR}/${ZELMARIN_APP_ID}.metainfo.xml.in
  ${ZELMARIN_STAGE_DIR}/${ZELMARIN_APP_ID}.metainfo.xml @ONLY)

set(ZELMARIN_STAGED_FILES)

# Manual pages go in compressed, as Debian keeps them.
set(ZELMARIN_MAN_PAGES ${PROJECT_SOURCE_DIR}/docs/man/zelmarin-cli.1)
if(NOT ZELMARIN_CRYPTO_ONLY)
  list(APPEND ZELMARIN_MAN_PAGES ${PROJECT_SOURCE_DIR}/docs/man/zelmarin.1)
endif()
find_program(ZELMARIN_GZIP gzip REQUIRED)
foreach(page IN LISTS ZELMARIN_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  set(packed ${ZELMARIN_STAGE_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZELMARIN_STAGE_DIR}/man
    COMMAND ${ZELMARIN_GZIP} -9 -n -c ${page} > ${packed}
    DEPENDS ${page}
    COMMENT "Compressing the manual page ${name}"
    VERBATIM)
  list(APPEND ZELMARIN_STAGED_FILES ${packed})
  install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The desktop's side of the window program: launcher, icons, description, file type.
find_program(ZELMARIN_RSVG_CONVERT rsvg-convert)
if(ZELMARIN_CRYPTO_ONLY)
  set(ZELMARIN_ICON_PNG_SIZES)
elseif(ZELMARIN_RSVG_CONVERT)
  foreach(size IN LISTS ZELMARIN_ICON_PNG_SIZES)
    set(png ${ZELMARIN_STAGE_DIR}/icons/${size}x${size}/${ZELMARIN_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ZELMARIN_STAGE_DIR}/icons/${size}x${size}
      COMMAND ${ZELMARIN_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${ZELMARIN_ICON_SVG}
      DEPENDS ${ZELMARIN_ICON_SVG}
      COMMENT "Drawing the ${size}x${size} program icon"
      VERBATIM)
    list(APPEND ZELMARIN_STAGED_FILES ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  set(ZELMARIN_ICON_PNG_SIZES)
  message(WARNING "rsvg-convert (librsvg2-bin) not found: only the SVG program icon is installed")
endif()
# The licence and the history, where Debian's tools look for them: the copyright file in
# Debian's machine-readable form and, as for a package with no Debian revision, changelog.gz.
set(ZELMARIN_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/zelmarin)
set(packed ${ZELMARIN_STAGE_DIR}/changelog.gz)
add_custom_command(OUTPUT ${packed}
  COMMAND ${ZELMARIN_GZIP} -9 -n -c ${ZELMARIN_LINUX_DIR}/changelog > ${packed}
  DEPENDS ${ZELMARIN_LINUX_DIR}/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
list(APPEND ZELMARIN_STAGED_FILES ${packed})
install(FILES ${packed} ${ZELMARIN_LINUX_DIR}/copyright DESTINATION ${ZELMARIN_DOC_DIR})

add_custom_target(zelmarin_linux_files ALL DEPENDS ${ZELMARIN_STAGED_FILES})

if(NOT ZELMARIN_CRYPTO_ONLY)
  install(FILES ${ZELMARIN_LINUX_DIR}/${ZELMARIN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${ZELMARIN_STAGE_DIR}/${ZELMARIN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${ZELMARIN_LINUX_DIR}/${ZELMARIN_APP_ID}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
  install(FILES ${ZELMARIN_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME ${ZELMARIN_APP_ID}.svg)
endif()
install(FILES ${ZELMARIN_LINUX_DIR}/bash-completion/zelmarin-cli
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# ---- The Debian package: cpack -G DEB in the build folder ----
set(CPACK_PACKAGE_NAME zelmarin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Zelmarin developers")
set(CPACK_PACKAGE_CONTACT "The Zelmarin developers <developers@zelmarin.io>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "private messages through ordinary e-mail")
# Debian's tools read the description's lines as they are: each within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
  "Zelmarin encrypts a message and any files attached to it with a password
agreed beforehand with the recipient, into printable text to paste into an
e-mail, onto the clipboard, or into an encrypted file (.zlm). The recipient
enters the same password and gets the text and every file back; a check tells
a wrong password or a damaged message.
.
This package holds the window program, which also opens .zlm files from the
file manager, and zelmarin-cli, which reads and writes the same formats from
scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.zelmarin.io")
# The libraries come from the binaries; Qt's platform plugins are loaded at run time, so no
# library names them, yet without one the window cannot open: X11's and Wayland's (a session
# without Xwayland has only the latter).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland")
# Opening an attachment hands it to the desktop through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)

