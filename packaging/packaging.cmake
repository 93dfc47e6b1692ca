# What make install puts beside the program (the manual page, README and
# copyright), and the Debian package of all of it (make deb, CPack).
set(GUB_PACKAGE gubs-count)
set(GUB_DOC_DIR share/doc/${GUB_PACKAGE})

# The manual page, gzipped as Debian wants it.
set(GUB_MAN_GZ ${CMAKE_BINARY_DIR}/gub_isp.1.gz)
add_custom_command(OUTPUT ${GUB_MAN_GZ}
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/docs/gub_isp.1 -DOUT=${GUB_MAN_GZ}
          -P ${PROJECT_SOURCE_DIR}/packaging/gzip.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/gub_isp.1 ${PROJECT_SOURCE_DIR}/packaging/gzip.cmake
  COMMENT "Compressing the manual page")
add_custom_target(man_page ALL DEPENDS ${GUB_MAN_GZ})
install(FILES ${GUB_MAN_GZ} DESTINATION share/man/man1)

# README with the screen pictures it shows, and the copyright file.
install(FILES README.md packaging/copyright DESTINATION ${GUB_DOC_DIR})
install(DIRECTORY docs/screens DESTINATION ${GUB_DOC_DIR}/docs)
# The pages README links to.
file(GLOB GUB_DOC_PAGES ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${GUB_DOC_PAGES} DESTINATION ${GUB_DOC_DIR}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${GUB_PACKAGE})
set(CPACK_PACKAGE_VERSION 1.3)
set(CPACK_PACKAGE_VENDOR "The Gub's Count developers")
set(CPACK_PACKAGE_CONTACT
    "Seed eb8ae001 maintainers <maintainers@users.noreply.c-seed-eb8ae001.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "count from 1 to N in a file, in a DOS-style text dialogue")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Gub's Count is a small interactive program from the DOS era, ported to
terminals. It asks for a file name and a number N and writes a count file
in which every number j from 1 to N stands on a line of its own, followed
by j grunts (two Cyrillic letters and a space), in code page 866 with CR LF
line ends.
.
The dialogue is Russian and takes place in framed, coloured windows on an
80x25 text screen over a shaded desktop, with a progress bar while the file
is written. It needs a terminal of at least 80 columns by 25 rows.")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
configure_file(packaging/deb_extras.cmake.in ${CMAKE_BINARY_DIR}/deb_extras.cmake @ONLY)
set(CPACK_INSTALL_SCRIPTS ${CMAKE_BINARY_DIR}/deb_extras.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_checks.cmake)
include(CPack)
