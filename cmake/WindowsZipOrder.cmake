# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack after it made the packages (cmake/WindowsPackage.cmake). cpack lays a zip's
# entries in the order the file system lists the folder, which is another on another machine;
# the zip is written again from the same files in name order, so that it holds nothing of the
# machine it was made on. Times come from SOURCE_DATE_EPOCH, as for cpack's own.
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  if(NOT zip MATCHES "\\.zip$")
    continue()
  endif()
  file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE ${CPACK_TEMPORARY_DIRECTORY}
    ${CPACK_TEMPORARY_DIRECTORY}/*)
  list(SORT entries)
  list(JOIN entries "\n" lines)
  set(list_file ${CPACK_TOPLEVEL_DIRECTORY}/zip-entries.txt)
  file(WRITE ${list_file} "${lines}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip --files-from=${list_file}
    WORKING_DIRECTORY ${CPACK_TEMPORARY_DIRECTORY} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
