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
    TARGETS codweb
    DEPENDS cod_cp932_table_inc
    BYPRODUCTS ${CMAKE_BINARY_DIR}/web/codweb.html
    TEST_TARGETS core_tests_wasm)
  set(COD_WEB_DIR ${codweb_build_DIR})
elseif(COD_WEB)
  message(STATUS "codweb: skipped, no emcmake found (apt-get install emscripten)")
endif()

if(COD_WEB_DIR)
  # The page end to end in each browser engine this machine has, against
  # coddecode: one test per engine, so that they run side by side. A renamed
  # program: the Windows coddecode where it is built, else the Linux one.
  if(TARGET coddecode_windows)
    set(program ${CMAKE_BINARY_DIR}/decoder/windows/coddecode.exe)
  else()
    set(program $<TARGET_FILE:coddecode>)
  endif()
  find_program(COD_CHROMIUM chromium)
  find_program(COD_FIREFOX firefox-esr)
  find_program(COD_WEBKIT_DRIVER WebKitWebDriver)
  find_program(COD_XVFB Xvfb)
  set(engines "")
  if(COD_CHROMIUM)
    list(APPEND engines chromium)
    set(browser_chromium ${COD_CHROMIUM})
  endif()
  if(COD_FIREFOX)
    list(APPEND engines firefox)
    set(browser_firefox ${COD_FIREFOX})
  endif()
  if(COD_WEBKIT_DRIVER AND COD_XVFB)
    list(APPEND engines webkit)
    set(browser_webkit ${COD_WEBKIT_DRIVER})
  endif()
  foreach(engine IN LISTS engines)
    add_test(NAME codweb_browser_${engine}
      COMMAND ${COD_NODE} ${PROJECT_SOURCE_DIR}/web/tests/codweb_browser_test.mjs
        --engine ${engine} --browser ${browser_${engine}}
        --web ${COD_WEB_DIR} --coddecode $<TARGET_FILE:coddecode>
        --codbuild $<TARGET_FILE:codbuild> --stub ${COD_STUB_EXE}
        --program ${program} --work ${CMAKE_CURRENT_BINARY_DIR}/codweb_browser_${engine})
    # COST: about its seconds on 8 jobs. Without timings of its own yet (CI's
    # build folder) ctest starts the costliest first; one left to wait for two
    # free slots among the one-slot tests would start only near the end.
    set_tests_properties(codweb_browser_${engine} PROPERTIES PROCESSORS 2 LABELS browser COST 30)
  endforeach()
  if(NOT engines)
    message(STATUS "codweb browser tests: skipped, no browser found (chromium, firefox-esr, webkit2gtk-driver with xvfb)")
  endif()
  # The core's cheap tests in wasm under Node. The threaded pipeline's test
  # that the middle stage holds up the writer has no meaning without threads.
  add_test(NAME codweb_core_wasm
    COMMAND ${COD_NODE} --no-experimental-fetch ${COD_WEB_DIR}/core_tests_wasm.js
            --gtest_filter=-DecodePipeline.SaysWhenTheMiddleStageHoldsUpTheWriter)
endif()
