# The compiled catalogues (po/<language>.po, by msgfmt), for the main build,
# coddecode's own Windows build and the page's WebAssembly module:
# cod_compile_catalogue makes one .mo,
# cod_embed_catalogue a C++ source that holds it as bytes.
set(COD_PO_DIR ${CMAKE_CURRENT_LIST_DIR})
find_program(COD_MSGFMT msgfmt REQUIRED)

# msgfmt --check also holds each translation to its text's %1, %2, ...
function(cod_compile_catalogue language mo)
  # The .mo's own folder: Ninja makes it for an output, Makefiles do not.
  get_filename_component(mo_dir ${mo} DIRECTORY)
  add_custom_command(
    OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${mo_dir}
    COMMAND ${COD_MSGFMT} --check -o ${mo} ${COD_PO_DIR}/${language}.po
    DEPENDS ${COD_PO_DIR}/${language}.po
    COMMENT "Compiling the ${language} catalogue")
endfunction()

# `symbol`: the name of the function that gives the bytes, in cod.
function(cod_embed_catalogue mo cpp symbol)
  add_custom_command(
    OUTPUT ${cpp}
    COMMAND ${CMAKE_COMMAND} -DMO=${mo} -DCPP=${cpp} -DSYMBOL=${symbol}
            -P ${COD_PO_DIR}/embed_catalogue.cmake
    DEPENDS ${mo} ${COD_PO_DIR}/embed_catalogue.cmake
    COMMENT "Embedding ${mo}")
endfunction()
