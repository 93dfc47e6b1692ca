# SPDX-License-Identifier: MIT
# What a release carries beside the code: the copyright and licence lines
# (--version, the manual page, the Windows version resource), the one-line
# summary, and what makes two builds of one commit give the same bytes.

# The copyright line as LICENSE has it, and the licence in one line.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE GUB_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT GUB_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no Copyright line")
endif()
set(GUB_LICENSE MIT)
set(GUB_LICENSE_LINE "License MIT: <https://opensource.org/licenses/MIT>. There is NO WARRANTY.")
set(GUB_SUMMARY "count from 1 to N in a file, in a DOS-style text dialogue")

# SOURCE_DATE_EPOCH: the time every dated thing of the build carries (the
# manual page's date, the Debian changelog's, the times of the package's
# files). Taken from the environment if set there; else from
# packaging/commit_time, into which git archive (make dist) writes the
# commit's time; else from the last commit of this git checkout.
set(GUB_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(GUB_SOURCE_DATE_EPOCH STREQUAL "")
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/commit_time stamped LIMIT_COUNT 1)
  if(stamped MATCHES "^[0-9]+$")
    set(GUB_SOURCE_DATE_EPOCH ${stamped})
  else()
    find_package(Git QUIET)
    if(GIT_FOUND)
      # Only a checkout whose top is this folder: not a copy that happens to
      # lie inside some other repository.
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-prefix
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE prefix ERROR_QUIET
        RESULT_VARIABLE git_rc OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(git_rc EQUAL 0 AND prefix STREQUAL "")
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
          WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE GUB_SOURCE_DATE_EPOCH
          ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        # A new commit (or checkout) configures again, for the new time.
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path logs/HEAD
          WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE head_log
          ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(head_log "${head_log}" ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
        if(EXISTS "${head_log}")
          set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                       "${head_log}")
        endif()
      endif()
    endif()
  endif()
endif()
if(NOT GUB_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(STATUS "No commit time found (not a git checkout, not a git archive, "
                 "SOURCE_DATE_EPOCH unset): the build is dated today")
  string(TIMESTAMP GUB_SOURCE_DATE_EPOCH "%s" UTC)
endif()
# string(TIMESTAMP) below and in the packaging reads it from the environment.
set(ENV{SOURCE_DATE_EPOCH} ${GUB_SOURCE_DATE_EPOCH})
string(TIMESTAMP GUB_RELEASE_DATE "%Y-%m-%d" UTC)

# The release builds (make program, deb, windows) record no folder they
# were built in: the source and build folders' names are cut from __FILE__
# and any debug information. Other builds keep full paths for debuggers and
# coverage.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                      -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
endif()
# A Windows program's header carries the link time unless told not to.
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
# Directories that make install and CPack create get 755 whatever the
# builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
