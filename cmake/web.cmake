# The web build: optigrad.html with its .js, .wasm and .data (the fonts and the help
# from the data folder, seen by the program as /data). Waits give the page back to
# the browser through Asyncify.
set(web_dir ${PROJECT_SOURCE_DIR}/platform/web)
set_target_properties(optigrad PROPERTIES SUFFIX ".html"
  LINK_DEPENDS "${web_dir}/shell.html;${web_dir}/storage.js;${web_dir}/page.js;${OPTIGRAD_HELP_FILE}")
add_dependencies(optigrad gdi_font_files help_data)
target_link_options(optigrad PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=131072
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1 -sMINIFY_HTML=0
  --shell-file ${web_dir}/shell.html
  "SHELL:--pre-js ${web_dir}/storage.js" "SHELL:--pre-js ${web_dir}/page.js"
  "SHELL:--preload-file ${OPTIGRAD_FONT_DIR}@/data")
