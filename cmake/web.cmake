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
  LINK_DEPENDS "${web_dir}/shell.html;${web_dir}/storage.js;${web_dir}/page.js;${OPTIGRAD_HELP_FILE}")
add_dependencies(optigrad gdi_font_files help_data)
target_link_options(optigrad PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=131072
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1 -sMINIFY_HTML=0
  --shell-file ${web_dir}/shell.html
  "SHELL:--pre-js ${web_dir}/storage.js" "SHELL:--pre-js ${web_dir}/page.js"
  "SHELL:--preload-file ${OPTIGRAD_FONT_DIR}@/data")
