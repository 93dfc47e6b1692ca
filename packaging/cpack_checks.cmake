# Read by cpack when it runs: a Debian package needs dpkg-shlibdeps, without
# which CPack would quietly leave the package's Depends empty.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(GUB_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT GUB_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps not found (Debian package dpkg-dev): "
                        "it computes the package's Depends")
  endif()
endif()
