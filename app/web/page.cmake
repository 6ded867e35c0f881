# The page: index.html with the program as index.js and index.wasm, the assets packed in
# index.data, all in WM_WEB_DIR.
target_sources(wm_app PRIVATE web_page.cpp)
set(page_dir ${CMAKE_CURRENT_SOURCE_DIR}/web)
file(GLOB_RECURSE page_assets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
set_target_properties(wobbelman PROPERTIES
  OUTPUT_NAME index SUFFIX .html RUNTIME_OUTPUT_DIRECTORY ${WM_WEB_DIR}
  LINK_DEPENDS "${page_dir}/shell.html;${page_dir}/page.js;${page_assets}")
target_link_options(wobbelman PRIVATE
  # GLES 3 is WebGL 2.
  -sUSE_WEBGL2=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sFULL_ES3=1
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sENVIRONMENT=web
  # This emscripten's HTML minifier step is broken (it passes its options as one list).
  -sMINIFY_HTML=0
  # The player's folder in IndexedDB (page.js).
  -lidbfs.js
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--shell-file ${page_dir}/shell.html" "SHELL:--pre-js ${page_dir}/page.js")
