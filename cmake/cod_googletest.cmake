# GoogleTest built from Debian's sources (/usr/src/googletest, package
# googletest) with this build's compiler, for builds that cannot use the
# installed library: those for another processor. Gives GTest::gtest_main
# (GoogleTest's own alias) and gtest_discover_tests, as find_package(GTest)
# does.
include_guard(GLOBAL)
set(COD_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
if(NOT EXISTS ${COD_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "no GoogleTest sources in ${COD_GOOGLETEST_SOURCE}: "
                      "apt-get install googletest (scripts/setup)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${COD_GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL)
# Its own code is not what the tests are about: at -O1 and without debug
# information it compiles in half the time, and gtest-all.cc is the longest
# step of the ARM builds.
foreach(target gtest gtest_main)
  target_compile_options(${target} PRIVATE -O1 -g0)
endforeach()
include(GoogleTest)
