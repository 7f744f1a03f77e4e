# kvnopen's version record comes from the project version (X.Y.Z, set in the
# top CMakeLists.txt and handed down as KVNOPEN_VERSION): the numbers are
# X.Y.Z.0, the text X.YY as the program has always shown it ("1.00"), with
# ".Z" behind when Z is not 0 so that no two versions share a text.
set(KVNOPEN_VERSION "" CACHE STRING "The project version, handed down by the top build")
if(NOT KVNOPEN_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "KVNOPEN_VERSION must be X.Y.Z (the top build sets it), got '${KVNOPEN_VERSION}'")
endif()
set(major ${CMAKE_MATCH_1})
set(minor ${CMAKE_MATCH_2})
set(patch ${CMAKE_MATCH_3})
set(kvnopen_version_numbers "${major}, ${minor}, ${patch}, 0")
if(minor LESS 10)
  set(minor "0${minor}")
endif()
set(kvnopen_version_text "${major}.${minor}")
if(NOT patch EQUAL 0)
  string(APPEND kvnopen_version_text ".${patch}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/kvnopen_version.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/kvnopen_version.h @ONLY)
