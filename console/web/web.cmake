# SPDX-License-Identifier: MIT
# The program as a web page (make web): the program in a Worker (gub.js and
# gub.wasm, built with Asyncify so that it can wait for keys and files), and
# the page that draws it, copied into site/.
add_executable(gub_web_main program/gub_isp.cpp)
set_target_properties(gub_web_main PROPERTIES OUTPUT_NAME gub SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)
target_link_libraries(gub_web_main PRIVATE gub_program gub_console_platform gub_cli)
set(GUB_WEB_JS ${CMAKE_CURRENT_SOURCE_DIR}/console/web/web_lib.js)
set(GUB_WEB_PRE ${CMAKE_CURRENT_SOURCE_DIR}/console/web/worker_pre.js)
# The page's protocol module (site/protocol.js), as a script the Worker
# takes in before its own.
set(GUB_WEB_PROTOCOL ${CMAKE_BINARY_DIR}/worker/protocol_pre.js)
add_custom_command(OUTPUT ${GUB_WEB_PROTOCOL}
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/console/web/site/protocol.js
          -DOUT=${GUB_WEB_PROTOCOL} -P ${CMAKE_CURRENT_SOURCE_DIR}/console/web/worker_script.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/console/web/site/protocol.js
          ${CMAKE_CURRENT_SOURCE_DIR}/console/web/worker_script.cmake)
add_custom_target(gub_web_protocol DEPENDS ${GUB_WEB_PROTOCOL})
add_dependencies(gub_web_main gub_web_protocol)
target_link_options(gub_web_main PRIVATE
  -sENVIRONMENT=worker -sEXIT_RUNTIME=1 -sASYNCIFY
  "-sASYNCIFY_IMPORTS=[\"web_wait_event\",\"web_file_open\"]"
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16777216
  "SHELL:--js-library ${GUB_WEB_JS}" "SHELL:--pre-js ${GUB_WEB_PROTOCOL}" "SHELL:--pre-js ${GUB_WEB_PRE}")
set_property(TARGET gub_web_main APPEND PROPERTY LINK_DEPENDS ${GUB_WEB_JS} ${GUB_WEB_PRE} ${GUB_WEB_PROTOCOL})

# The page's own files; index.html with the program's version in its panel
# (project(VERSION) in place of @GUB_VERSION@, nothing else changed).
set(GUB_SITE_FILES main.js protocol.js screen_size.js vga.js layout.js scale.js draw.js drawer.js whole_pixels.js
  keys.js keyboard.js focus.js field.js touch.js screen_text.js pacer.js
  files.js file_state.js file_list.js file_view.js file_actions.js leave_guard.js
  offline.js manifest.webmanifest favicon.png icon-192.png icon-512.png vga16-cp866.bin vga16-cp866.txt)
list(APPEND GUB_SITE_OUT ${CMAKE_BINARY_DIR}/site/index.html)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/site/index.html
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/console/web/site/index.html
          -DOUT=${CMAKE_BINARY_DIR}/site/index.html -DVERSION=${PROJECT_VERSION}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/console/web/site_version.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/console/web/site/index.html
          ${CMAKE_CURRENT_SOURCE_DIR}/console/web/site_version.cmake)
foreach(f ${GUB_SITE_FILES})
  list(APPEND GUB_SITE_OUT ${CMAKE_BINARY_DIR}/site/${f})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/site/${f}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/console/web/site/${f} ${CMAKE_BINARY_DIR}/site/${f}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/console/web/site/${f})
endforeach()
# The service worker, with the list of every file it keeps and a version
# from their contents.
set(GUB_SITE_KEPT index.html ${GUB_SITE_FILES} gub.js gub.wasm)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/site/sw.js
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/console/web/site/sw.js
    -DOUT=${CMAKE_BINARY_DIR}/site/sw.js -DDIR=${CMAKE_BINARY_DIR}/site "-DFILES=${GUB_SITE_KEPT}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/console/web/site_sw.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/console/web/site/sw.js ${CMAKE_CURRENT_SOURCE_DIR}/console/web/site_sw.cmake
    ${GUB_SITE_OUT} gub_web_main $<TARGET_FILE:gub_web_main>
  VERBATIM)
add_custom_target(site ALL DEPENDS ${GUB_SITE_OUT} ${CMAKE_BINARY_DIR}/site/sw.js gub_web_main)
