# SPDX-License-Identifier: MIT
# cmake -DIN=index.html -DOUT=site/index.html -DVERSION=1.3 -P site_version.cmake:
# the page with the program's version where it says @GUB_VERSION@.
file(READ "${IN}" page)
string(FIND "${page}" "@GUB_VERSION@" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${IN} has no @GUB_VERSION@")
endif()
string(REPLACE "@GUB_VERSION@" "${VERSION}" page "${page}")
file(WRITE "${OUT}" "${page}")
