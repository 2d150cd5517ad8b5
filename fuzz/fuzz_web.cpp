// The browser-size readers on arbitrary bytes, at decode depth: the first byte chooses whether the
// rest is declared SVG. Every answer must be well-formed: a format name, and either a size of at
// least 0 or a reason; a raster size within Blink's pixel limit. And a raster prefix that shows a
// size (the first read of a file, web/browser_size.cpp) means the whole shows the same size; WebP,
// whose demuxer checks the whole file, is read whole there.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "web/browser_size.h"
#include "web/sniff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto type =
      (data[0] & 1) != 0 ? qv::web::TDeclaredType::Svg : qv::web::TDeclaredType::Other;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  const qv::web::TBrowserSize header =
      qv::web::MeasureForBrowser(bytes, type, qv::web::TDepth::Header);
  const qv::web::TBrowserSize decoded =
      qv::web::MeasureForBrowser(bytes, type, qv::web::TDepth::Decode);
  if (header.Format != decoded.Format || header.Refusal.Code != decoded.Refusal.Code) std::abort();
  if (header.Shown() != decoded.Shown()) std::abort();
  if (header.Shown()) {
    if (header.Width < 0 || header.Height < 0) std::abort();
    if (header.Width != decoded.Width || header.Height != decoded.Height) std::abort();
    if (header.Format != qv::web::TPictureFormat::Svg &&
        uint64_t(header.Width) * uint64_t(header.Height) > (uint64_t{1} << 29) - 1) {
      std::abort();
    }
    if (!decoded.Decoded) std::abort();
  } else if (!header.Refusal.Text.starts_with(qv::web::RefusalMessage(header.Refusal.Code)) ||
             header.Width != 0 || header.Height != 0) {
    std::abort();
  }
  // The prefix's length from the first byte's other bits and the size.
  if (type == qv::web::TDeclaredType::Other && bytes.size() > 1) {
    const size_t cut = (size_t{data[0]} >> 1) * bytes.size() / 128;
    const qv::web::TBrowserSize prefix =
        qv::web::MeasureForBrowser(bytes.first(cut), type, qv::web::TDepth::Header);
    // A raster reader's verdict on a prefix is the whole file's unless it said it needs more
    // bytes (the file reader asks the readers so; WebP, and bytes that sniff as no raster format,
    // are read whole).
    const qv::web::TRasterFormat sniffed = qv::web::SniffRaster(bytes.first(cut));
    const bool final = sniffed != qv::web::TRasterFormat::None &&
                       sniffed != qv::web::TRasterFormat::Webp &&
                       qv::web::VerdictOnPrefixStands(prefix);
    if (final && (prefix.Refusal.Code != header.Refusal.Code || prefix.Width != header.Width ||
                  prefix.Height != header.Height)) {
      std::abort();
    }
  }
  return 0;
}
