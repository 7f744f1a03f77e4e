# The kernel's benchmarks that need nothing but the kernel: the host build's
# bench/ and the builds for other processors (decoder/) both make them.
add_executable(kernel_threads_bench ${CMAKE_CURRENT_LIST_DIR}/kernel_threads_bench.cpp)
add_executable(kernel_paths_bench ${CMAKE_CURRENT_LIST_DIR}/kernel_paths_bench.cpp)
foreach(bench kernel_threads_bench kernel_paths_bench)
  target_link_libraries(${bench} PRIVATE cod_kernel)
endforeach()
