# SPDX-License-Identifier: MIT
# Read by cpack when it runs.
if(CPACK_GENERATOR STREQUAL "DEB")
  # A Debian package needs dpkg-shlibdeps, without which CPack would quietly
  # leave the package's Depends empty.
  find_program(GUB_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT GUB_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps not found (Debian package dpkg-dev): "
                        "it computes the package's Depends")
  endif()
  # The package's files and archives carry the commit's time, the one the
  # build dated the manual page and the changelog with, whatever the
  # environment of cpack says.
  if(CPACK_GUB_SOURCE_DATE_EPOCH)
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_GUB_SOURCE_DATE_EPOCH})
  endif()
endif()
