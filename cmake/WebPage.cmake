# SPDX-License-Identifier: GPL-3.0-or-later
# The web page that the preset web builds, shipped with the program: a sender hands it to a
# recipient who has nothing installed. zelmarin-cli web-page writes a copy of the one installed
# beside it (share/zelmarin, or the program's own folder on Windows); the build folder gets the
# same layout, so the programs find it there too.
set(ZELMARIN_WEB_PAGE ${PROJECT_SOURCE_DIR}/build/web/zelmarin-web.html CACHE FILEPATH
    "zelmarin-web.html as the preset web builds it (shipped when it is there)")
if(EXISTS ${ZELMARIN_WEB_PAGE})
  set(ZELMARIN_WEB_PAGE_SHIPPED ON)
  configure_file(${ZELMARIN_WEB_PAGE} ${CMAKE_BINARY_DIR}/share/zelmarin/zelmarin-web.html COPYONLY)
  if(WIN32)
    configure_file(${ZELMARIN_WEB_PAGE} ${CMAKE_BINARY_DIR}/bin/zelmarin-web.html COPYONLY)
  endif()
  install(FILES ${ZELMARIN_WEB_PAGE} DESTINATION ${ZELMARIN_INSTALL_DATADIR})
else()
  set(ZELMARIN_WEB_PAGE_SHIPPED OFF)
  message(STATUS "No web page at ${ZELMARIN_WEB_PAGE} (build the preset web first): it is not shipped")
endif()
