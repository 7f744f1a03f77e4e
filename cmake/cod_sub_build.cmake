# The builds of parts of the tree that the main build makes on their own, with
# another compiler or for another system: Windows, ARM, the sanitizers,
# WebAssembly. Each is a CMake build whose top CMakeLists.txt includes
# cmake/cod_prelude.cmake first thing, so that it compiles with the same
# warnings as the host build; it is handed what the prelude reads.
include_guard(GLOBAL)
include(ExternalProject)

option(COD_SUB_BUILDS
       "Make the builds for other systems and compilers (Windows, ARM, sanitizers, WebAssembly) and their tests"
       ON)
if(NOT COD_SUB_BUILDS)
  message(STATUS "Sub-builds left out (COD_SUB_BUILDS is OFF): the host programs and their "
                 "tests only")
endif()

# Settings of this build that every sub-build takes over as they are.
set(COD_SUB_BUILD_FORWARDED COD_WERROR COD_HARDENING)

# cod_sub_build(<name> SOURCE_DIR <folder> BINARY_DIR <folder> WHAT <text>
#               [TOOLCHAIN <file>] [COMPILER <name>...] [HINT <text>]
#               [PROBE <flag>...] [PROBE_SOURCE <text>]
#               [WRAPPER <command>...] [ENV <VAR=value>...]
#               [BUILD_TYPE <type>] [ARGS <-Dvar=value>...] [TARGETS <target>...]
#               [BYPRODUCTS <file>...] [DEPENDS <target>...] [EXCLUDE_FROM_ALL]
#               [TEST_TARGETS <target>... [TEST_BYPRODUCTS <file>...]])
#
# Adds the target <name>, which configures and builds SOURCE_DIR in
# BINARY_DIR (the targets TARGETS, else all), and sets <name>_DIR in the
# caller's scope to BINARY_DIR. It is left out, <name>_DIR empty, with a
# message that names WHAT and why, when COD_SUB_BUILDS is OFF, when none of
# the COMPILER names is found (HINT says how to install it), or when that
# compiler cannot link PROBE_SOURCE (an empty main by default) with the
# PROBE flags (a sanitizer's runtime that is missing).
#   TOOLCHAIN  a toolchain file, which names the compiler itself: COMPILER
#              is then only looked for; without it the compiler found is
#              the sub-build's CMAKE_CXX_COMPILER.
#   WRAPPER    a command that runs the configure step's cmake (emcmake);
#   ENV        the environment of the configure and build steps.
#   BUILD_TYPE Release unless given.
#   TEST_TARGETS  what only the tests need, built after TARGETS by the target
#              <name>_tests (in ALL): a target that needs only the programs,
#              as the release files do, depends on <name> and builds none of
#              them. TEST_BYPRODUCTS are their files.
# The configure and build output goes to logs in the sub-build's stamp folder,
# printed when the step fails: a sub-build's own counters and lines would
# otherwise run through the main build's. The sources lie outside ExternalProject's tracking, so
# the build step always runs: a no-op for the generator when nothing changed.
function(cod_sub_build name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "EXCLUDE_FROM_ALL"
    "SOURCE_DIR;BINARY_DIR;WHAT;TOOLCHAIN;HINT;PROBE_SOURCE;BUILD_TYPE"
    "COMPILER;PROBE;WRAPPER;ENV;ARGS;TARGETS;BYPRODUCTS;DEPENDS;TEST_TARGETS;TEST_BYPRODUCTS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "cod_sub_build(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(${name}_DIR "" PARENT_SCOPE)
  if(NOT COD_SUB_BUILDS)
    return()
  endif()

  set(args -DCMAKE_BUILD_TYPE=${arg_BUILD_TYPE})
  if(NOT arg_BUILD_TYPE)
    set(args -DCMAKE_BUILD_TYPE=Release)
  endif()
  if(arg_COMPILER)
    find_program(${name}_CXX NAMES ${arg_COMPILER})
    if(NOT ${name}_CXX)
      list(GET arg_COMPILER 0 wanted)
      message(WARNING "${arg_WHAT}: skipped, no ${wanted} found. ${arg_HINT}")
      return()
    endif()
    if(arg_PROBE)
      set(probe ${CMAKE_CURRENT_BINARY_DIR}/${name}_probe)
      if(NOT DEFINED arg_PROBE_SOURCE)
        set(arg_PROBE_SOURCE "int main() { return 0; }\n")
      endif()
      file(WRITE ${probe}.cpp "${arg_PROBE_SOURCE}")
      execute_process(COMMAND ${${name}_CXX} ${arg_PROBE} ${probe}.cpp -o ${probe}
                      RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
      if(NOT probe_result EQUAL 0)
        list(JOIN arg_PROBE " " flags)
        message(WARNING "${arg_WHAT}: skipped, ${${name}_CXX} cannot link a program with "
                        "${flags} (its runtime library is missing)")
        return()
      endif()
    endif()
    if(NOT arg_TOOLCHAIN)
      list(APPEND args -DCMAKE_CXX_COMPILER=${${name}_CXX})
    endif()
  endif()
  if(arg_TOOLCHAIN)
    list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${arg_TOOLCHAIN})
  endif()
  foreach(variable IN LISTS COD_SUB_BUILD_FORWARDED)
    if(DEFINED ${variable})
      list(APPEND args -D${variable}=${${variable}})
    endif()
  endforeach()
  list(APPEND args ${arg_ARGS})

  set(run "")
  if(arg_ENV)
    set(run ${CMAKE_COMMAND} -E env ${arg_ENV})
  endif()
  # The command that builds `targets` (all where empty) in BINARY_DIR.
  macro(build_command variable targets)
    if(CMAKE_GENERATOR MATCHES "Make")
      # Make hands its job slots only to a command that names $(MAKE), which
      # must come first for the step's log: under "cmake --build" a sub-build
      # would run one job at a time, and say so. ENV goes in as make's own
      # variables, which it exports to what it runs. The step runs in
      # BINARY_DIR.
      set(${variable} $(MAKE) ${arg_ENV} ${targets})
    else()
      set(${variable} ${run} ${CMAKE_COMMAND} --build ${arg_BINARY_DIR})
      if(NOT "${targets}" STREQUAL "")
        list(APPEND ${variable} --target ${targets})
      endif()
    endif()
  endmacro()
  build_command(build "${arg_TARGETS}")
  set(options "")
  if(arg_DEPENDS)
    list(APPEND options DEPENDS ${arg_DEPENDS})
  endif()
  if(arg_BYPRODUCTS)
    list(APPEND options BUILD_BYPRODUCTS ${arg_BYPRODUCTS})
  endif()
  if(arg_EXCLUDE_FROM_ALL)
    list(APPEND options EXCLUDE_FROM_ALL ON)
  endif()
  ExternalProject_Add(${name}
    SOURCE_DIR ${arg_SOURCE_DIR}
    BINARY_DIR ${arg_BINARY_DIR}
    CMAKE_COMMAND ${run} ${arg_WRAPPER} ${CMAKE_COMMAND}
    CMAKE_ARGS ${args}
    BUILD_COMMAND ${build}
    LOG_CONFIGURE ON
    LOG_BUILD ON
    LOG_OUTPUT_ON_FAILURE ON
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    ${options})
  if(arg_TEST_TARGETS)
    build_command(build_tests "${arg_TEST_TARGETS}")
    if(NOT CMAKE_GENERATOR MATCHES "Make")
      # To test-targets.log in BINARY_DIR, printed when it fails (under Make
      # the command must be $(MAKE) itself, and its lines join the build's).
      set(log ${arg_BINARY_DIR}/test-targets.log)
      set(build_tests sh -c "\"$@\" >${log} 2>&1 || (cat ${log} && exit 1)" build ${build_tests})
    endif()
    set(all ALL)
    if(arg_EXCLUDE_FROM_ALL)
      set(all "")
    endif()
    add_custom_target(${name}_tests ${all}
      COMMAND ${build_tests}
      WORKING_DIRECTORY ${arg_BINARY_DIR}
      BYPRODUCTS ${arg_TEST_BYPRODUCTS}
      COMMENT "Building the test programs of ${name}"
      VERBATIM)
    add_dependencies(${name}_tests ${name})
  endif()
  set(${name}_DIR ${arg_BINARY_DIR} PARENT_SCOPE)
endfunction()
