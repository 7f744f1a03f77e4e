# The same sources give the same bytes wherever and whenever they are built:
# no source or build folder in the objects (debug info, __FILE__), and no link
# time in Windows programs. Included by cod_prelude.cmake, in each
# configuration with its own build folder.
get_filename_component(cod_source_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
# The build folder may lie inside the source folder: GCC tries the last map
# first, so the build folder's come after. The compiler runs in the build
# folder itself, which debug information names without a slash.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${cod_source_root}/=>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-fdebug-prefix-map=${CMAKE_BINARY_DIR}=build>")
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
