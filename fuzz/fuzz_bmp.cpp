// The "bmp" reader (TBitmap) on arbitrary bytes.
#include "fuzz/reader_target.h"
#include "picture/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::fuzz::LoadOnce<qv::TBitmap>({data, size});
  return 0;
}
