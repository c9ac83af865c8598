# SPDX-License-Identifier: GPL-3.0-or-later
# Windows builds: every executable carries the manifest (UTF-8 active code page, Windows 10
# compatibility), so the test programs run the way the programs do; the two programs also get
# the icon rendered from the artwork and their version information. Executables are defined in
# their own folders; this attaches the resources once every folder has been read, so those
# folders need no Windows lines of their own.
enable_language(RC)
include(ArtworkPngs)

set(ZELMARIN_PROGRAM_ICON ${CMAKE_BINARY_DIR}/artwork/zelmarin.ico)
zelmarin_render_ico(${PROJECT_SOURCE_DIR}/resources/icons/tray.svg ${ZELMARIN_PROGRAM_ICON})
add_custom_target(zelmarin_program_icon DEPENDS ${ZELMARIN_PROGRAM_ICON})

function(zelmarin_collect_executables dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    zelmarin_collect_executables(${subdir} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(zelmarin_add_windows_resources)
  # The manifest's assembly version is the project's.
  set(manifest ${CMAKE_BINARY_DIR}/windows/zelmarin.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/zelmarin.manifest.in ${manifest} @ONLY)
  zelmarin_collect_executables(${PROJECT_SOURCE_DIR} executables)
  foreach(program IN LISTS executables)
    set(rc ${CMAKE_BINARY_DIR}/windows/${program}.rc)
    if(program STREQUAL "zelmarin" OR program STREQUAL "zelmarin-cli")
      set(ZELMARIN_RC_NAME ${program})
      set(ZELMARIN_RC_DESCRIPTION "Zelmarin")
      if(program STREQUAL "zelmarin-cli")
        set(ZELMARIN_RC_DESCRIPTION "Zelmarin command line")
      endif()
      set(ZELMARIN_RC_MANIFEST ${manifest})
      set(ZELMARIN_RC_ICON ${ZELMARIN_PROGRAM_ICON})
      configure_file(${PROJECT_SOURCE_DIR}/resources/windows/program.rc.in ${rc} @ONLY)
      set(depends ${manifest} ${ZELMARIN_PROGRAM_ICON})
      add_dependencies(${program} zelmarin_program_icon)
    else()
      file(CONFIGURE OUTPUT ${rc} CONTENT
        "#include <winresrc.h>\nCREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${manifest}\"\n")
      set(depends ${manifest})
    endif()
    target_sources(${program} PRIVATE ${rc})
    set_source_files_properties(${rc} TARGET_DIRECTORY ${program} PROPERTIES OBJECT_DEPENDS "${depends}")
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL zelmarin_add_windows_resources)
