// The enhanced-metafile header reader: through the metafile class (the file's own header picks
// the kind), and directly with every byte count the caller may claim to have.
#include "fuzz/reader_target.h"
#include "picture/errors.h"
#include "picture/metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::fuzz::LoadOnce<qv::TMetafile>({data, size});
  if (size >= qv::kEnhancedHeaderSize + 8) {
    // The first eight bytes are the byte count the file claims to hold; the header follows.
    int64_t available = 0;
    for (int i = 0; i < 8; ++i) available = available << 8 | data[i];
    const std::span<const uint8_t, qv::kEnhancedHeaderSize> header(data + 8,
                                                                   qv::kEnhancedHeaderSize);
    try {
      (void)qv::EnhancedMetafileSize(header, available);
    } catch (const qv::EInvalidGraphic&) {
    }
  }
  return 0;
}
