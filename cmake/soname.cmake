# quorvel_loaded_at_first_use(PREFIX LIBRARY): for a library the program loads when a feature first
# needs it (platform/shared_library.h) rather than links: PREFIX_SONAME, the name to load (the
# library file's SONAME, which readelf tells), and PREFIX_PACKAGE, the Debian package that holds
# it, for the package's dependencies (dpkg-shlibdeps sees only linked libraries).
function(quorvel_loaded_at_first_use prefix library)
  get_filename_component(real "${library}" REALPATH)
  find_program(QUORVEL_READELF NAMES readelf REQUIRED)
  execute_process(COMMAND ${QUORVEL_READELF} -d "${real}" OUTPUT_VARIABLE dynamic
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT dynamic MATCHES "Library soname: \\[([^]]+)\\]")
    message(FATAL_ERROR "no SONAME in ${real}")
  endif()
  set(${prefix}_SONAME "${CMAKE_MATCH_1}" PARENT_SCOPE)
  execute_process(COMMAND dpkg-query -S "${real}" OUTPUT_VARIABLE owner
    RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND owner MATCHES "^([^:]+):")
    set(${prefix}_PACKAGE "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${prefix}_PACKAGE "" PARENT_SCOPE)
  endif()
endfunction()
