# SPDX-License-Identifier: GPL-3.0-or-later
# Run as a script (cmake -DINPUT=... -DOUTPUT=... -P EffWordList.cmake): turns the EFF long word
# list (lines of five dice digits, a tab and a word) into a C++ source holding its 7,776 words in
# the list's order. A list of any other shape stops the build: the passphrase generator's
# entropy figures count on exactly 7,776 different words.
file(STRINGS "${INPUT}" lines)
list(LENGTH lines count)
if(NOT count EQUAL 7776)
  message(FATAL_ERROR "${INPUT}: ${count} lines, not the 7,776 of the EFF long word list")
endif()
set(words "")
set(seen "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[1-6][1-6][1-6][1-6][1-6]\t([a-z]+(-[a-z]+)?)$")
    message(FATAL_ERROR "${INPUT}: unexpected line '${line}'")
  endif()
  string(APPEND words "    \"${CMAKE_MATCH_1}\",\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} by cmake/EffWordList.cmake; do not edit.
#include \"strength/Passphrase.h\"

namespace zelmarin::strength {

const std::array<std::string_view, kWordListSize> kEffWordList = {
${words}};

} // namespace zelmarin::strength
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
