# SPDX-License-Identifier: GPL-3.0-or-later
# Windows: what each program needs beside it (Qt's DLLs and plugins, the mingw runtime), laid
# into the build's bin folder for the tests and installed for the packages; and the packages
# themselves, `cpack` in the build folder: Zelmarin-<version>-windows-x64.zip, a folder
# Zelmarin to run from anywhere, and Zelmarin-<version>-windows-x64-setup.exe (NSIS,
# resources/windows/installer.nsi). Both are reproducible given SOURCE_DATE_EPOCH and TZ=UTC
# (zip keeps local times): scripts/build-windows.sh packages so.
get_target_property(qt_core Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT qt_core)
  get_target_property(qt_core Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(qt_bin ${qt_core} DIRECTORY)
get_filename_component(qt_prefix ${qt_bin} DIRECTORY)

set(shipped_dlls)
foreach(module Core Gui Widgets PrintSupport)
  list(APPEND shipped_dlls ${qt_bin}/Qt6${module}.dll)
endforeach()
set(shipped_plugins platforms/qwindows styles/qwindowsvistastyle imageformats/qico imageformats/qjpeg
    imageformats/qgif)
# The tests also run headless and with Qt Test.
set(test_dlls ${shipped_dlls} ${qt_bin}/Qt6Test.dll)
set(test_plugins ${shipped_plugins} platforms/qoffscreen platforms/qminimal)

# The mingw runtime, where the compiler finds it.
set(runtime)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libssp-0.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not find ${dll}")
  endif()
  list(APPEND runtime ${found})
endforeach()

set(bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
set(copies COMMAND ${CMAKE_COMMAND} -E copy_if_different ${test_dlls} ${runtime} ${bin})
foreach(plugin IN LISTS test_plugins)
  get_filename_component(folder ${plugin} DIRECTORY)
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E make_directory ${bin}/${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${qt_prefix}/plugins/${plugin}.dll ${bin}/${folder})
endforeach()
add_custom_target(zelmarin_windows_runtime ALL ${copies} COMMENT "Laying Qt and the mingw runtime into bin" VERBATIM)

# ---- What the packages hold beside the programs, the help and the web page ----
install(FILES ${shipped_dlls} DESTINATION .)
foreach(plugin IN LISTS shipped_plugins)
  get_filename_component(folder ${plugin} DIRECTORY)
  install(FILES ${qt_prefix}/plugins/${plugin}.dll DESTINATION ${folder})
endforeach()
# Debian ships the mingw runtime with its debugging information (libstdc++ alone is 23 MB).
set(stage ${CMAKE_BINARY_DIR}/windows/stage)
set(stripped)
foreach(dll IN LISTS runtime)
  get_filename_component(name ${dll} NAME)
  add_custom_command(OUTPUT ${stage}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_STRIP} --strip-debug -o ${stage}/${name} ${dll}
    DEPENDS ${dll} VERBATIM)
  list(APPEND stripped ${stage}/${name})
endforeach()

# The licences: ours, and those of the libraries beside the programs, as Debian records them
# for the very sources they were built from; with Qt's the changes made to it and how it was
# built, which the LGPL asks to be at hand with its source. Windows keeps text files' lines
# with CR LF (the recipe and the patch stay as they are used).
set(ZELMARIN_QT_RECIPE_DIR "" CACHE PATH
    "The folder with build-qt-mingw.sh and the patch that the Qt for Windows was built with")
set(licences ${stage}/licenses)
set(licence_texts
  LICENSE.txt ${PROJECT_SOURCE_DIR}/LICENSE
  THIRD-PARTY-NOTICES.txt ${PROJECT_SOURCE_DIR}/resources/windows/THIRD-PARTY-NOTICES.txt
  GPL-3.txt /usr/share/common-licenses/GPL-3
  LGPL-3.txt /usr/share/common-licenses/LGPL-3
  Qt-copyright.txt /usr/share/doc/libqt6core6/copyright
  GCC-runtime-copyright.txt /usr/share/doc/gcc-mingw-w64-base/copyright
  mingw-w64-copyright.txt /usr/share/doc/mingw-w64-common/copyright)
set(licence_files)
while(licence_texts)
  list(POP_FRONT licence_texts name source)
  add_custom_command(OUTPUT ${licences}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${licences}
    COMMAND sed "s/\\r*$/\\r/" ${source} > ${licences}/${name}
    DEPENDS ${source} VERBATIM)
  list(APPEND licence_files ${licences}/${name})
endwhile()
set(recipe)
foreach(file build-qt-mingw.sh qtbase-directwrite-without-direct2d.patch)
  if(EXISTS ${ZELMARIN_QT_RECIPE_DIR}/${file})
    list(APPEND recipe ${ZELMARIN_QT_RECIPE_DIR}/${file})
  else()
    message(WARNING "No ${file} in ZELMARIN_QT_RECIPE_DIR (${ZELMARIN_QT_RECIPE_DIR}): the packages lack how Qt was built")
  endif()
endforeach()
add_custom_target(zelmarin_windows_stage ALL DEPENDS ${stripped} ${licence_files})
install(FILES ${stripped} DESTINATION .)
install(FILES ${licence_files} DESTINATION licenses)
install(FILES ${recipe} DESTINATION licenses/qt-source)

# ---- The zip and the installer ----
set(CPACK_PACKAGE_NAME Zelmarin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorval")
set(CPACK_PACKAGE_FILE_NAME Zelmarin-${PROJECT_VERSION}-windows-x64)
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_STRIP_FILES ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Read by cmake/NSIS.template.in.
set(CPACK_ZELMARIN_ICON ${ZELMARIN_PROGRAM_ICON})
set(CPACK_ZELMARIN_INSTALLER_SCRIPT ${PROJECT_SOURCE_DIR}/resources/windows/installer.nsi)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/WindowsPackageGenerators.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/WindowsZipOrder.cmake)
include(CPack)
