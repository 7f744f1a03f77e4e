# The settings every configuration of our code shares: the top build and the
# builds of parts of the tree that it makes on their own (cmake/cod_sub_build.cmake).
# Each includes this file once, first thing after project(), and adds nothing of
# its own to the language or the warnings.
#
# Set before including, to change what it does:
#   COD_HARDENING  OFF leaves out the hardening flags (the sanitizer build,
#                  whose run-time checks they would get in the way of).
# Options (-D on the command line):
#   COD_WERROR     ON makes every warning an error (our presets, scripts/
#                  and CI); OFF, the default, for everyone else's builds.
include_guard(DIRECTORY)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

include(${CMAKE_CURRENT_LIST_DIR}/reproducible_build.cmake)

# All our code builds clean with these. The DOS stub is compiled by its own
# rules (stub/CMakeLists.txt), with the same warnings. Third-party code comes
# in as installed libraries, whose headers are system headers and warn
# nothing.
# Aggregates are filled by designated initialisers that name only what
# differs from the members' defaults; -Wextra would call every member left
# out missing.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wall> $<$<COMPILE_LANGUAGE:CXX>:-Wextra>
                    $<$<COMPILE_LANGUAGE:CXX>:-Wno-missing-field-initializers>)
# A new warning fails our own builds (the presets, scripts/ and CI turn this
# on), never the build of someone whose compiler is newer than ours.
option(COD_WERROR "Treat compiler warnings as errors" OFF)
if(COD_WERROR)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Werror>)
endif()

if(NOT DEFINED COD_HARDENING)
  set(COD_HARDENING ON)
endif()
if(COD_HARDENING AND WIN32)
  # ASLR (high-entropy on 64-bit), DEP, and no symbols or debug sections in
  # the programs that users get. Windows XP ignores the first two and
  # honours DEP from SP2 on.
  add_link_options(-Wl,--dynamicbase -Wl,--nxcompat -s)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(-Wl,--high-entropy-va)
  endif()
elseif(COD_HARDENING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # Debian's hardening set (dpkg-buildflags with hardening=+all), which
  # lintian looks for in the package's program.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  # Level 3 needs GCC 12 or clang 16 (__builtin_dynamic_object_size in
  # full); both levels need the optimizer, so Debug builds go without.
  set(fortify 2)
  if((CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
     OR (CMAKE_CXX_COMPILER_ID STREQUAL "Clang"
         AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 16))
    set(fortify 3)
  endif()
  add_compile_options(
    "$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<NOT:$<CONFIG:Debug>>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${fortify}>"
    $<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong>
    $<$<COMPILE_LANGUAGE:C,CXX>:-fstack-clash-protection>)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fcf-protection>)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    # Return addresses signed (PAC) and branch targets marked (BTI): the
    # arm64 counterpart of -fcf-protection.
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-mbranch-protection=standard>)
  endif()
  add_link_options(-Wl,-z,relro,-z,now)
  unset(fortify)
endif()

# A 32-bit Linux build sees files over 2 GiB, and readdir on a file system
# with 64-bit inode numbers (ext4), only with the 64-bit file interface, and
# times past 2038 only with 64-bit time_t.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)
endif()

# Fails the configuration when one of the variables is not set or empty: a
# test that needs a file another folder makes is registered, or the build
# stops, never silently left out.
function(cod_require_variables context)
  foreach(variable IN LISTS ARGN)
    if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
      message(FATAL_ERROR "${context}: ${variable} is not set; the folder that should set it "
                          "has changed, or is configured after this one")
    endif()
  endforeach()
endfunction()

# Gives the tests their fixtures (the FIXTURES_SETUP and FIXTURES_REQUIRED
# properties) and records them for cod_check_fixtures: ctest runs a test
# whose fixture no test sets up as if it needed none, so a renamed fixture
# would quietly drop the set-up and the order it stands for.
#   cod_test_fixtures(TEST... [SETUP FIXTURE...] [REQUIRED FIXTURE...])
function(cod_test_fixtures)
  cmake_parse_arguments(arg "" "" "TEST;SETUP;REQUIRED" ${ARGN})
  foreach(kind SETUP REQUIRED)
    if(arg_${kind})
      set_tests_properties(${arg_TEST} PROPERTIES FIXTURES_${kind} "${arg_${kind}}")
      foreach(fixture IN LISTS arg_${kind})
        foreach(test IN LISTS arg_TEST)
          set_property(GLOBAL APPEND PROPERTY COD_FIXTURES_${kind} "${fixture}=${test}")
        endforeach()
      endforeach()
    endif()
  endforeach()
endfunction()

# Fails the configuration when a test requires a fixture that no test sets
# up. Called once, at the end of the top build.
function(cod_check_fixtures)
  get_property(setups GLOBAL PROPERTY COD_FIXTURES_SETUP)
  get_property(requirements GLOBAL PROPERTY COD_FIXTURES_REQUIRED)
  set(set_up "")
  foreach(entry IN LISTS setups)
    string(REGEX REPLACE "=.*" "" fixture "${entry}")
    list(APPEND set_up "${fixture}")
  endforeach()
  foreach(entry IN LISTS requirements)
    string(REGEX REPLACE "=.*" "" fixture "${entry}")
    string(REGEX REPLACE "^[^=]*=" "" test "${entry}")
    if(NOT fixture IN_LIST set_up)
      message(FATAL_ERROR "test ${test} requires the fixture ${fixture}, which no test sets up")
    endif()
  endforeach()
endfunction()
