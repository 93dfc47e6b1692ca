# SPDX-License-Identifier: MIT
# What make install puts beside the program (the manual page, README, the
# release notes and the copyright file), and the Debian package of all of it
# (make deb, CPack).
set(GUB_PACKAGE gubs-count)
set(GUB_DOC_DIR share/doc/${GUB_PACKAGE})

# The manual page with the project's version, the release date and the
# copyright lines, gzipped as Debian wants it.
configure_file(docs/gub_isp.1.in ${CMAKE_BINARY_DIR}/gub_isp.1 @ONLY)
set(GUB_MAN_GZ ${CMAKE_BINARY_DIR}/gub_isp.1.gz)
add_custom_command(OUTPUT ${GUB_MAN_GZ}
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_BINARY_DIR}/gub_isp.1 -DOUT=${GUB_MAN_GZ}
          -P ${PROJECT_SOURCE_DIR}/packaging/gzip.cmake
  DEPENDS ${CMAKE_BINARY_DIR}/gub_isp.1 ${PROJECT_SOURCE_DIR}/packaging/gzip.cmake
  COMMENT "Compressing the manual page")
add_custom_target(man_page ALL DEPENDS ${GUB_MAN_GZ})
install(FILES ${GUB_MAN_GZ} DESTINATION share/man/man1)

# README with the documents and pictures it links, the release notes and the
# copyright file.
install(FILES README.md NEWS.md packaging/copyright DESTINATION ${GUB_DOC_DIR})
file(GLOB GUB_DOC_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
if(GUB_DOC_PAGES)
  install(FILES ${GUB_DOC_PAGES} DESTINATION ${GUB_DOC_DIR}/docs)
endif()
install(DIRECTORY docs/screens DESTINATION ${GUB_DOC_DIR}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${GUB_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Gub's Count authors")
set(CPACK_PACKAGE_CONTACT "${GUB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GUB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${GUB_SUMMARY}")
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
# The commit's time for the package's file times (cpack_project.cmake).
set(CPACK_GUB_SOURCE_DATE_EPOCH ${GUB_SOURCE_DATE_EPOCH})
# What only the package has, added to CPack's staging before it is packed:
# the Debian changelog made from NEWS.md, documents compressed, the
# program's needless sections stripped (deb_staging.cmake.in).
configure_file(packaging/deb_staging.cmake.in ${CMAKE_BINARY_DIR}/deb_staging.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/deb_staging.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_project.cmake)
include(CPack)
