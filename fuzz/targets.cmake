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
quorvel_fuzz_target(fuzz_lzw_diff LINKS quorvel_gif
  SOURCES tests/support/lzw_oracle.cpp tests/support/lzw_harness.cpp)
