# Every fuzz target, with the sources it drives (a target is left out until they exist).
quorvel_fuzz_target(fuzz_lzw NEEDS gif/lzw.cpp)
