// The "wmf" reader (TMetafile) on arbitrary bytes.
#include "fuzz/reader_target.h"
#include "picture/metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::fuzz::LoadOnce<qv::TMetafile>({data, size});
  return 0;
}
