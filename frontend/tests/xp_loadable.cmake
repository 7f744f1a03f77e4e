# Fails unless Windows XP SP3 would load EXE: every function it imports must
# be in ALLOWED (the reviewed list), and the versions of Windows and of its
# subsystem that the PE header asks for must be 5.1 or lower. XP's loader
# refuses the whole program for one missing function or a higher version.
#   cmake -DOBJDUMP=... -DEXE=... -DALLOWED=... -P xp_loadable.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed")
endif()

file(STRINGS ${ALLOWED} allowed REGEX "^[^#]")
string(TOUPPER "${allowed}" allowed)

# DLL names are matched without case, as Windows finds them.
string(REPLACE "\n" ";" lines "${dump}")
set(dll "")
set(imports 0)
set(refused "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\tDLL Name: (.+)$")
    string(TOUPPER "${CMAKE_MATCH_1}" dll)
  elseif(dll AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+ +([^ ]+)")
    math(EXPR imports "${imports} + 1")
    string(TOUPPER "${dll} ${CMAKE_MATCH_1}" import)
    if(NOT import IN_LIST allowed)
      string(APPEND refused "\n  ${dll} ${CMAKE_MATCH_1}")
    endif()
  elseif(dll AND line MATCHES "^\t[0-9a-f]+\t")
    # By ordinal, or a form this script does not read: nothing to check it by.
    string(APPEND refused "\n  ${dll}: ${line}")
  endif()
endforeach()
if(imports EQUAL 0)
  message(FATAL_ERROR "no imports read from ${EXE}: has objdump's output changed?")
endif()
if(refused)
  message(FATAL_ERROR "${EXE} imports what is not in ${ALLOWED}; Windows XP would not start it:"
                      "${refused}")
endif()

foreach(field OSystem Subsystem)
  if(NOT dump MATCHES "Major${field}Version\t+([0-9]+)\nMinor${field}Version\t+([0-9]+)")
    message(FATAL_ERROR "no ${field} version in the PE header of ${EXE}")
  endif()
  set(version "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
  if(version VERSION_GREATER 5.1)
    message(FATAL_ERROR "${EXE}: Major/Minor${field}Version is ${version}; Windows XP is 5.1")
  endif()
endforeach()
message(STATUS "${imports} imports, each one XP SP3 has")
