# The front end's logic, shared by the host build (unit tests) and the
# Windows build (kvnopen.exe): plain C++ with no Win32 in it. It links the
# decoding core (cod_core) for the native route.
set(kvnopen_logic_dir ${CMAKE_CURRENT_LIST_DIR})
set(kvnopen_logic_sources
  ${kvnopen_logic_dir}/decode_worker.cpp
  ${kvnopen_logic_dir}/execute_action.cpp
  ${kvnopen_logic_dir}/launch_action.cpp
  ${kvnopen_logic_dir}/launch_copy.cpp
  ${kvnopen_logic_dir}/launch_texts.cpp
  ${kvnopen_logic_dir}/main_window_layout.cpp
  ${kvnopen_logic_dir}/native_route.cpp
  ${kvnopen_logic_dir}/native_texts.cpp
  ${kvnopen_logic_dir}/route_choice.cpp
  ${kvnopen_logic_dir}/same_bytes.cpp
  ${kvnopen_logic_dir}/startup_file.cpp)
