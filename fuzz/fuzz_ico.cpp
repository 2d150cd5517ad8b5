// The "ico" reader (TIcon) on arbitrary bytes.
#include "fuzz/reader_target.h"
#include "picture/icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::fuzz::LoadOnce<qv::TIcon>({data, size});
  return 0;
}
