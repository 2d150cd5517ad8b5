# Every fuzz target, with the layer it drives (and sources it borrows from the tests).
quorvel_fuzz_target(fuzz_lzw LINKS quorvel_gif)
quorvel_fuzz_target(fuzz_cmdline LINKS quorvel_platform)
quorvel_fuzz_target(fuzz_jpeg LINKS quorvel_picture)
quorvel_fuzz_target(fuzz_bmp LINKS quorvel_picture)
quorvel_fuzz_target(fuzz_ico LINKS quorvel_picture)
quorvel_fuzz_target(fuzz_wmf LINKS quorvel_picture)
quorvel_fuzz_target(fuzz_emf LINKS quorvel_picture)
quorvel_fuzz_target(fuzz_picture LINKS quorvel_driver)
quorvel_fuzz_target(fuzz_gif LINKS quorvel_gif)
quorvel_fuzz_target(fuzz_lzw_diff LINKS quorvel_gif)
if(TARGET quorvel_web)
  quorvel_fuzz_target(fuzz_web LINKS quorvel_web)
endif()
if(TARGET quorvel_pages)
  # libgumbo as a second parser's view of the fixed pages.
  quorvel_fuzz_target(fuzz_pages LINKS quorvel_pages PkgConfig::QUORVEL_GUMBO SOURCES
    fuzz/gumbo_outline.cpp)
endif()
