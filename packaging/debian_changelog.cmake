# SPDX-License-Identifier: MIT
# cmake -DNEWS=NEWS.md -DOUT=changelog.Debian -DPACKAGE=name -DVERSION=1.3
#       -DREVISION=1 -DMAINTAINER="Name <address>" -P debian_changelog.cmake
#
# The Debian changelog of the package, made from the release notes: one
# entry for VERSION-REVISION whose items are the "- " items of NEWS.md's
# section "## VERSION", each wrapped to 78 columns. The entry is dated
# SOURCE_DATE_EPOCH (the commit's time), so that it is the same in every
# build of one commit.
foreach(v NEWS OUT PACKAGE VERSION REVISION MAINTAINER)
  if(NOT DEFINED ${v} OR "${${v}}" STREQUAL "")
    message(FATAL_ERROR "debian_changelog.cmake: -D${v}=... missing")
  endif()
endforeach()
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "debian_changelog.cmake: SOURCE_DATE_EPOCH is not set")
endif()

# The section's items, continuation lines (indented) joined to their item.
# Semicolons and brackets, which CMake's lists would take as their own, are
# held as control characters until the end.
string(ASCII 1 semicolon)
string(ASCII 2 open)
string(ASCII 3 close)
file(READ ${NEWS} text)
string(REPLACE ";" "${semicolon}" text "${text}")
string(REPLACE "[" "${open}" text "${text}")
string(REPLACE "]" "${close}" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(in_section FALSE)
set(items)
set(item "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## ")
    if(in_section)
      break()
    endif()
    string(REGEX MATCH "^## ([^ ]+)" _ "${line}")
    if(CMAKE_MATCH_1 STREQUAL VERSION)
      set(in_section TRUE)
    endif()
  elseif(in_section)
    if(line MATCHES "^- (.*)")
      if(NOT item STREQUAL "")
        list(APPEND items "${item}")
      endif()
      set(item "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ +(.*)" AND NOT item STREQUAL "")
      string(APPEND item " ${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()
if(NOT item STREQUAL "")
  list(APPEND items "${item}")
endif()
if(NOT items)
  message(FATAL_ERROR "${NEWS}: no \"- \" items under \"## ${VERSION}\"")
endif()

# Each item as "  * " and its words, further lines indented by four.
set(body "")
foreach(item IN LISTS items)
  string(REGEX REPLACE " +" ";" words "${item}")
  set(line "  *")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" n)
    if(n GREATER 78 AND NOT line MATCHES "^ +\\*?$")
      string(APPEND body "${line}\n")
      set(line "   ")
    endif()
    string(APPEND line " ${word}")
  endforeach()
  string(APPEND body "${line}\n")
endforeach()

string(REPLACE "${semicolon}" ";" body "${body}")
string(REPLACE "${open}" "[" body "${body}")
string(REPLACE "${close}" "]" body "${body}")

string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${OUT} "${PACKAGE} (${VERSION}-${REVISION}) unstable; urgency=medium\n\n"
     "${body}\n -- ${MAINTAINER}  ${date}\n")
