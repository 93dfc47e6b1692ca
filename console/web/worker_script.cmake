# SPDX-License-Identifier: MIT
# cmake -DIN=site/protocol.js -DOUT=protocol_pre.js -P worker_script.cmake:
# an ES module of the page as a script for the Worker's --pre-js, its
# `export`s dropped (the Worker's gub.js is a classic script). The module
# must import nothing.
file(READ "${IN}" text)
if(text MATCHES "(^|\n)import ")
  message(FATAL_ERROR "${IN} imports: the Worker cannot take it in")
endif()
string(REGEX REPLACE "(^|\n)export " "\\1" text "${text}")
file(WRITE "${OUT}" "${text}")
