# codweb as part of the main build: web/ built with emscripten as a build of
# its own (emcmake), handed the code page 932 table that this build makes from
# its own iconv. On by default where emscripten is installed.
find_program(COD_EMCMAKE emcmake)
set(web_default OFF)
if(COD_EMCMAKE)
  set(web_default ON)
endif()
option(COD_WEB "Build codweb, the page that deciphers in the browser (needs emscripten)"
       ${web_default})
set(COD_WEB_DIR "")
find_program(COD_NODE node)
if(COD_WEB AND COD_EMCMAKE AND COD_NODE AND TARGET cod_cp932_table_inc)
  cod_sub_build(codweb_build
    WHAT "codweb"
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/web
    BINARY_DIR ${CMAKE_BINARY_DIR}/web
    WRAPPER ${COD_EMCMAKE}
    # emscripten's node finds Debian's acorn only through NODE_PATH.
    ENV NODE_PATH=/usr/share/nodejs
    ARGS -DCOD_VERSION=${PROJECT_VERSION} -DCOD_CP932_TABLE_INC=${COD_CP932_TABLE_FILE}
    TARGETS codweb core_tests_wasm
    DEPENDS cod_cp932_table_inc
    BYPRODUCTS ${CMAKE_BINARY_DIR}/web/codweb.html)
  set(COD_WEB_DIR ${codweb_build_DIR})
elseif(COD_WEB)
  message(STATUS "codweb: skipped, no emcmake found (apt-get install emscripten)")
endif()

if(COD_WEB_DIR)
  # The page end to end in headless Chromium, against coddecode. A renamed
  # program: the Windows coddecode where it is built, else the Linux one.
  find_program(COD_CHROMIUM chromium)
  if(COD_CHROMIUM)
    if(TARGET coddecode_windows)
      set(program ${CMAKE_BINARY_DIR}/decoder/windows/coddecode.exe)
    else()
      set(program $<TARGET_FILE:coddecode>)
    endif()
    add_test(NAME codweb_browser
      COMMAND ${COD_NODE} ${PROJECT_SOURCE_DIR}/web/tests/codweb_browser_test.mjs
        --web ${COD_WEB_DIR} --coddecode $<TARGET_FILE:coddecode>
        --codbuild $<TARGET_FILE:codbuild> --stub ${COD_STUB_EXE}
        --program ${program} --chromium ${COD_CHROMIUM}
        --work ${CMAKE_CURRENT_BINARY_DIR}/codweb_browser_test)
    set_tests_properties(codweb_browser PROPERTIES PROCESSORS 2)
  else()
    message(STATUS "codweb browser test: skipped, no chromium found")
  endif()
  # The core's cheap tests in wasm under Node. The threaded pipeline's test
  # that the middle stage holds up the writer has no meaning without threads.
  add_test(NAME codweb_core_wasm
    COMMAND ${COD_NODE} --no-experimental-fetch ${COD_WEB_DIR}/core_tests_wasm.js
            --gtest_filter=-DecodePipeline.SaysWhenTheMiddleStageHoldsUpTheWriter)
endif()
