# Every fuzz target, with the sources it drives (a target is left out until they exist).
quorvel_fuzz_target(fuzz_lzw NEEDS gif/lzw.cpp)
quorvel_fuzz_target(fuzz_cmdline NEEDS platform/cmdline.cpp)
quorvel_fuzz_target(fuzz_jpeg NEEDS picture/jpeg.cpp)
quorvel_fuzz_target(fuzz_bmp NEEDS picture/bitmap.cpp)
quorvel_fuzz_target(fuzz_ico NEEDS picture/icon.cpp)
quorvel_fuzz_target(fuzz_wmf NEEDS picture/wmf.cpp)
quorvel_fuzz_target(fuzz_emf NEEDS picture/emf.cpp)
quorvel_fuzz_target(fuzz_picture NEEDS driver/picture_modules.cpp picture/image.cpp)
quorvel_fuzz_target(fuzz_gif NEEDS gif/picture.cpp gif/frames.cpp)
quorvel_fuzz_target(fuzz_lzw_diff NEEDS gif/lzw.cpp
  SOURCES tests/support/lzw_oracle.cpp tests/support/lzw_harness.cpp)
