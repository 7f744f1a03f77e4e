# ThreadSanitizer's build of this folder with clang, made as part of the main
# build: the thread team, the payload kernel and the decode pipeline under
# TSan, registered as tests of the main build. Skipped, with a message, when
# clang cannot link -fsanitize=thread.
include(ExternalProject)

find_program(COD_TSAN_CXX NAMES clang++ clang++-14)
if(COD_TSAN_CXX)
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/tsan_probe)
  file(WRITE ${probe}.cpp "int main() { return 0; }\n")
  execute_process(COMMAND ${COD_TSAN_CXX} -fsanitize=thread ${probe}.cpp -o ${probe}
                  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(NOT probe_result EQUAL 0)
    set(COD_TSAN_CXX "")
    message(WARNING "ThreadSanitizer tests: skipped, clang++ cannot link -fsanitize=thread")
  endif()
else()
  message(WARNING "ThreadSanitizer tests: skipped, no clang++ found")
endif()
if(COD_TSAN_CXX)
  set(tsan_dir ${CMAKE_CURRENT_BINARY_DIR}/tsan)
  set(tsan_tests kernel/tests/worker_team_tests kernel/tests/payload_kernel_tests
                 tests/core_tests)
  list(TRANSFORM tsan_tests PREPEND ${tsan_dir}/ OUTPUT_VARIABLE tsan_exes)
  ExternalProject_Add(core_tsan
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
    BINARY_DIR ${tsan_dir}
    CMAKE_ARGS
      -DCMAKE_CXX_COMPILER=${COD_TSAN_CXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOD_CORE_TSAN=ON
    # Quiet unless it fails: the configure output goes to a log in the
    # sub-build's stamp folder, printed when the step fails.
    LOG_CONFIGURE ON
    LOG_OUTPUT_ON_FAILURE ON
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${tsan_dir}
                  --target worker_team_tests payload_kernel_tests core_tests
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${tsan_exes})
  # Any report fails the test.
  set(tsan_env "TSAN_OPTIONS=halt_on_error=1 abort_on_error=1")
  add_test(NAME tsan.worker_team COMMAND ${tsan_dir}/kernel/tests/worker_team_tests)
  add_test(NAME tsan.payload_kernel COMMAND ${tsan_dir}/kernel/tests/payload_kernel_tests
                                            --gtest_filter=Teams/SharedPlanes.*)
  add_test(NAME tsan.decode_pipeline COMMAND ${tsan_dir}/tests/core_tests
                                             --gtest_filter=DecodePipeline.*)
  set_tests_properties(tsan.worker_team tsan.payload_kernel tsan.decode_pipeline PROPERTIES
    ENVIRONMENT "${tsan_env}" TIMEOUT 900 LABELS tsan)
endif()
