// The JPEG header reader on libjpeg: the picture class on a stream, and the header read on its
// own. The only error it may raise is EJPEG "JPEG-Fehler #n".
#include <cstdlib>
#include <cstring>

#include "fuzz/reader_target.h"
#include "picture/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::fuzz::LoadOnce<qv::TJPEGImage>({data, size});
  try {
    const qv::TJPEGHeaderSize s = qv::ReadJPEGHeader({data, size});
    if (s.Width < 0 || s.Height < 0) std::abort();
  } catch (const qv::EJPEG& e) {
    if (std::strncmp(e.what(), "JPEG-Fehler #", 13) != 0) std::abort();
  }
  return 0;
}
