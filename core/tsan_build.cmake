# ThreadSanitizer's build of this folder with clang, made as part of the main
# build: the thread team, the payload kernel, the decode pipeline, the
# write-back thread and the pages taken ahead under TSan, registered as tests
# of the main build.
set(tsan_dir ${CMAKE_CURRENT_BINARY_DIR}/tsan)
set(tsan_tests kernel/tests/worker_team_tests kernel/tests/payload_kernel_tests tests/core_tests)
list(TRANSFORM tsan_tests PREPEND ${tsan_dir}/ OUTPUT_VARIABLE tsan_exes)
cod_sub_build(core_tsan
  WHAT "ThreadSanitizer tests"
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
  BINARY_DIR ${tsan_dir}
  COMPILER clang++ clang++-14
  PROBE -fsanitize=thread
  BUILD_TYPE RelWithDebInfo
  ARGS -DCOD_CORE_TSAN=ON
  TARGETS worker_team_tests payload_kernel_tests core_tests
  BYPRODUCTS ${tsan_exes})
if(core_tsan_DIR)
  # Any report fails the test.
  set(tsan_env "TSAN_OPTIONS=halt_on_error=1 abort_on_error=1")
  add_test(NAME tsan.worker_team COMMAND ${tsan_dir}/kernel/tests/worker_team_tests)
  add_test(NAME tsan.payload_kernel COMMAND ${tsan_dir}/kernel/tests/payload_kernel_tests
                                            --gtest_filter=Teams/SharedPlanes.*)
  add_test(NAME tsan.decode_pipeline COMMAND ${tsan_dir}/tests/core_tests
                                             --gtest_filter=DecodePipeline.*)
  add_test(NAME tsan.write_back_thread COMMAND ${tsan_dir}/tests/core_tests
           --gtest_filter=WriteBackThread.*:PosixDisk.ALongFileIsWholeAndMostlyOutOfTheCache)
  add_test(NAME tsan.pages_ahead COMMAND ${tsan_dir}/tests/core_tests --gtest_filter=PagesAhead.*)
  set_tests_properties(
    tsan.worker_team tsan.payload_kernel tsan.decode_pipeline tsan.write_back_thread tsan.pages_ahead
    PROPERTIES
    ENVIRONMENT "${tsan_env}" TIMEOUT 900 LABELS tsan)
  # Its seconds on 8 jobs, about: a build folder with no timings of its own
  # yet (CI's) starts the longest tests first.
  set_tests_properties(tsan.payload_kernel PROPERTIES COST 20)
endif()
