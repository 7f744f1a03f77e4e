# Fails when a C++ file of the source tree is not as clang-format (with the
# tree's .clang-format) would write it, naming the places.
#   cmake -DCLANG_FORMAT=clang-format -DSOURCE=<tree> -P check_format.cmake
# The files are git's tracked ones; a tree without .git (a tarball) gives
# every .cpp and .h outside build folders.
cmake_minimum_required(VERSION 3.25)
execute_process(
  COMMAND git -C ${SOURCE} -c core.quotePath=false ls-files -- *.cpp *.h
  RESULT_VARIABLE git_result OUTPUT_VARIABLE listed ERROR_QUIET)
if(git_result EQUAL 0)
  string(REPLACE "\n" ";" files "${listed}")
  list(FILTER files EXCLUDE REGEX "^$")
  list(TRANSFORM files PREPEND ${SOURCE}/)
else()
  file(GLOB_RECURSE files LIST_DIRECTORIES false ${SOURCE}/*.cpp ${SOURCE}/*.h)
  list(FILTER files EXCLUDE REGEX "^${SOURCE}/(build[^/]*|dist)/")
endif()
if(NOT files)
  message(FATAL_ERROR "no C++ files found in ${SOURCE}")
endif()
list(LENGTH files count)
execute_process(
  COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files}
  WORKING_DIRECTORY ${SOURCE}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "clang-format would change the files above; run\n"
                      "  clang-format -i <file>\non them")
endif()
message(STATUS "${count} C++ files as clang-format writes them")
