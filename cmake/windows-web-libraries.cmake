# The browser-sizes layer's decoders in the Windows build: static libraries in the prefix of
# tools/windows/build-deps. libavif is not among them (the registry the build machines reach holds
# no source of Debian's libavif), so AVIF is measured by our own container reader alone:
# QUORVEL_WITH_LIBAVIF=0.
set(QUORVEL_WEB_ARCHIVES expat spng webpdemux webp sharpyuv)
foreach(name ${QUORVEL_WEB_ARCHIVES})
  find_library(QUORVEL_${name}_ARCHIVE NAMES lib${name}.a)
  if(QUORVEL_${name}_ARCHIVE)
    target_link_libraries(quorvel_web_libraries INTERFACE ${QUORVEL_${name}_ARCHIVE})
  elseif(NOT name STREQUAL "sharpyuv")
    message(FATAL_ERROR "lib${name}.a is not in QUORVEL_WINDOWS_DEPS: run tools/windows/build-deps")
  endif()
endforeach()
find_path(QUORVEL_WEB_INCLUDE spng.h REQUIRED)
target_include_directories(quorvel_web_libraries INTERFACE ${QUORVEL_WEB_INCLUDE})
target_link_libraries(quorvel_web_libraries INTERFACE ZLIB::ZLIB)
# The static libraries' headers declare their functions without dllimport under these names.
target_compile_definitions(quorvel_web_libraries INTERFACE SPNG_STATIC XML_STATIC
  QUORVEL_WITH_LIBAVIF=0)
