# Run by `cmake --install`: a library put in a folder the system's loader
# searches (/usr/local/lib on Debian) is found by a program linked against it
# only once the loader's cache lists it, so the install refreshes the cache as
# a package's would. A staged install (DESTDIR) or a prefix of one's own is
# left alone: the loader never looks there, and its programs are built with
# the way to the library in them.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
find_program(LDCONFIG ldconfig PATHS /sbin /usr/sbin NO_DEFAULT_PATH)
if(NOT LDCONFIG)
  return()
endif()
if(IS_ABSOLUTE "${SHOTSCENE_LIBRARY_DIR}")
  set(installed "${SHOTSCENE_LIBRARY_DIR}")
else()
  set(installed "${CMAKE_INSTALL_PREFIX}/${SHOTSCENE_LIBRARY_DIR}")
endif()
get_filename_component(installed "${installed}" REALPATH)
# The folders the loader searches, one "FOLDER: (from ...)" line each.
execute_process(COMMAND ${LDCONFIG} -v -N -X OUTPUT_VARIABLE searched ERROR_QUIET)
string(REGEX MATCHALL "(^|\n)/[^:\n]*:" folders "${searched}")
foreach(folder IN LISTS folders)
  string(REGEX REPLACE "^\n?(.*):$" "\\1" folder "${folder}")
  if(EXISTS "${folder}")
    get_filename_component(folder "${folder}" REALPATH)
  endif()
  if(folder STREQUAL installed)
    message(STATUS "Refreshing the loader's cache: ldconfig")
    execute_process(COMMAND ${LDCONFIG} RESULT_VARIABLE refreshed)
    if(NOT refreshed EQUAL 0)
      message(WARNING "ldconfig failed: run it as root, or programs built against ${installed} do not find libshotscene")
    endif()
    return()
  endif()
endforeach()
