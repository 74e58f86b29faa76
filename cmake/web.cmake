# The web build: the page in a folder of its own (page/), to be copied to any web
# server as it is: optigrad.html with its .js, .wasm and .data (the fonts and the
# help from the data folder, seen by the program as /data), and favicon.png, the
# program's icon. Waits give the page back to the browser through Asyncify.
set(web_dir ${PROJECT_SOURCE_DIR}/platform/web)
set(page_dir ${CMAKE_BINARY_DIR}/page)
add_custom_command(
  OUTPUT ${page_dir}/favicon.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${page_dir}
  COMMAND iconmake 32 ${page_dir}/favicon.png
  DEPENDS iconmake
  COMMENT "Drawing the page's icon"
  VERBATIM)
add_custom_target(page_icon ALL DEPENDS ${page_dir}/favicon.png)
set_target_properties(optigrad PROPERTIES SUFFIX ".html" RUNTIME_OUTPUT_DIRECTORY ${page_dir}
  LINK_DEPENDS "${web_dir}/shell.html;${web_dir}/storage.js;${web_dir}/page.js;${OPTIGRAD_HELP_FILE};${PROJECT_SOURCE_DIR}/cmake/asyncify_remove.json")
add_dependencies(optigrad gdi_font_files help_data)
target_link_options(optigrad PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=131072
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1 -sMINIFY_HTML=0
  # Size: a browser page only, the small allocator, no fallbacks for old browsers,
  # and library functions that never wait kept out of the unwinding that waits need.
  -sENVIRONMENT=web -sMALLOC=emmalloc -sTEXTDECODER=2 -sDYNAMIC_EXECUTION=0
  -sASYNCIFY_REMOVE=@${PROJECT_SOURCE_DIR}/cmake/asyncify_remove.json
  --shell-file ${web_dir}/shell.html
  "SHELL:--pre-js ${web_dir}/storage.js" "SHELL:--pre-js ${web_dir}/page.js"
  "SHELL:--preload-file ${OPTIGRAD_FONT_DIR}@/data")

# The page is built for size (-Oz, scripts/web.sh); the search and the text of its
# table keep -O2, so that a long search runs as fast as before.
set_source_files_properties(
  ${PROJECT_SOURCE_DIR}/app/core/search.cpp ${PROJECT_SOURCE_DIR}/app/core/report.cpp
  DIRECTORY ${PROJECT_SOURCE_DIR}/app/core PROPERTIES COMPILE_OPTIONS -O2)
set_source_files_properties(
  ${PROJECT_SOURCE_DIR}/support/strutil.cpp ${PROJECT_SOURCE_DIR}/support/lists.cpp
  DIRECTORY ${PROJECT_SOURCE_DIR}/support PROPERTIES COMPILE_OPTIONS -O2)
# One more size pass over the finished module, after the unwinding was added; and the
# script's names made short (terser; Module, FS and HEAPU8 keep theirs: the page's
# tests reach the program's state, files and memory by them).
find_program(OPTIGRAD_WASM_OPT wasm-opt)
find_program(OPTIGRAD_TERSER terser)
set(smaller)
if(OPTIGRAD_WASM_OPT)
  list(APPEND smaller COMMAND ${OPTIGRAD_WASM_OPT} -Oz --converge --mvp-features
       $<TARGET_FILE_DIR:optigrad>/optigrad.wasm -o $<TARGET_FILE_DIR:optigrad>/optigrad.wasm)
endif()
if(OPTIGRAD_TERSER)
  list(APPEND smaller COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
       ${OPTIGRAD_TERSER} $<TARGET_FILE_DIR:optigrad>/optigrad.js --compress --toplevel
       --mangle reserved=[Module,FS,HEAPU8] -o $<TARGET_FILE_DIR:optigrad>/optigrad.js)
endif()
if(smaller)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/optigrad_wasm_smaller.stamp ${smaller}
    COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/optigrad_wasm_smaller.stamp
    DEPENDS optigrad VERBATIM)
  add_custom_target(optigrad_wasm_smaller ALL
    DEPENDS ${PROJECT_BINARY_DIR}/optigrad_wasm_smaller.stamp)
endif()
