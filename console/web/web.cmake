# SPDX-License-Identifier: MIT
# The program as a web page (make web): the program in a Worker (gub.js and
# gub.wasm, built with Asyncify so that it can wait for keys and files), and
# the page that draws it, copied into site/.

# The page's protocol module (site/protocol.js) and the bench's, each as a
# script the Worker takes in before its own (worker_script.cmake).
function(gub_worker_script in out)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} -P ${CMAKE_CURRENT_SOURCE_DIR}/console/web/worker_script.cmake
    DEPENDS ${in} ${CMAKE_CURRENT_SOURCE_DIR}/console/web/worker_script.cmake)
endfunction()
set(GUB_WEB_PROTOCOL ${CMAKE_BINARY_DIR}/worker/protocol_pre.js)
gub_worker_script(${CMAKE_CURRENT_SOURCE_DIR}/console/web/site/protocol.js ${GUB_WEB_PROTOCOL})
set(GUB_BENCH_PROTOCOL ${CMAKE_BINARY_DIR}/worker/bench_protocol_pre.js)
gub_worker_script(${CMAKE_CURRENT_SOURCE_DIR}/bench/web/bench_protocol.js ${GUB_BENCH_PROTOCOL})

# A build of the program's Worker into `dir` (gub.js, gub.wasm): the
# library and the scripts before the program, in their order.
function(gub_web_worker target dir)
  add_executable(${target} program/gub_isp.cpp)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME gub SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${dir})
  target_link_libraries(${target} PRIVATE gub_program gub_console_platform gub_cli)
  set(lib ${CMAKE_CURRENT_SOURCE_DIR}/console/web/web_lib.js)
  set(pre_opts)
  foreach(pre ${ARGN})
    list(APPEND pre_opts "SHELL:--pre-js ${pre}")
  endforeach()
  target_link_options(${target} PRIVATE
    -sENVIRONMENT=worker -sEXIT_RUNTIME=1 -sASYNCIFY
    "-sASYNCIFY_IMPORTS=[\"web_wait_event\",\"web_file_open\"]"
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16777216
    "SHELL:--js-library ${lib}" ${pre_opts})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${lib} ${ARGN})
  add_custom_target(${target}_scripts DEPENDS ${ARGN})
  add_dependencies(${target} ${target}_scripts)
endfunction()

# The program as shipped.
gub_web_worker(gub_web_main ${CMAKE_BINARY_DIR}/site
  ${GUB_WEB_PROTOCOL} ${CMAKE_CURRENT_SOURCE_DIR}/console/web/worker_pre.js)

# The page's own files; index.html with the program's version in its panel
# (project(VERSION) in place of @GUB_VERSION@, nothing else changed).
set(GUB_SITE_FILES main.js protocol.js screen_size.js vga.js layout.js scale.js draw.js drawer.js whole_pixels.js
  keys.js keyboard.js focus.js field.js touch.js pointer.js screen_pointer.js screen_text.js pacer.js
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

# The benchmark's site (make bench-web), apart from the shipped one: the
# same page (site/'s files), with a Worker that has the bench's additions
# (bench/web: its messages, the write times, the limit).
gub_web_worker(gub_web_bench ${CMAKE_BINARY_DIR}/bench-site
  ${GUB_WEB_PROTOCOL} ${CMAKE_CURRENT_SOURCE_DIR}/console/web/worker_pre.js
  ${GUB_BENCH_PROTOCOL} ${CMAKE_CURRENT_SOURCE_DIR}/bench/web/bench_pre.js)
set_target_properties(gub_web_bench PROPERTIES EXCLUDE_FROM_ALL TRUE)
foreach(f index.html sw.js ${GUB_SITE_FILES})
  list(APPEND GUB_BENCH_SITE_OUT ${CMAKE_BINARY_DIR}/bench-site/${f})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bench-site/${f}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/site/${f} ${CMAKE_BINARY_DIR}/bench-site/${f}
    DEPENDS ${CMAKE_BINARY_DIR}/site/${f})
endforeach()
add_custom_target(bench-site DEPENDS ${GUB_BENCH_SITE_OUT} gub_web_bench)
