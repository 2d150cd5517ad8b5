// GIF as Chromium takes it: the size is the logical screen joined with the first frame's
// rectangle (a first frame outside the screen widens it), known once the first image descriptor's
// rectangle is read. Before that descriptor the browser refuses a picture that ends (inside the
// colour table, an extension, or before any block), and a graphic control extension whose block is
// not 4 bytes long. Any other byte where a block should begin (a stray 0x00, a trailer) ends the
// picture early: the size is then the screen's, and a screen of 0 x 0 shows nothing. Damage after
// the first descriptor never takes the size away.
#include <algorithm>
#include <string_view>

#include "gif/errors.h"
#include "gif/picture.h"
#include "platform/errors.h"
#include "platform/stream.h"
#include "web/formats.h"

namespace qv::web {
namespace {

// Skips the sub-blocks from at (the first length byte); answers the position after the
// terminator, or 0 when the file ends first.
size_t SkipSubBlocks(TBytes file, size_t at) {
  while (at < file.size()) {
    const size_t length = file[at];
    if (length == 0) return at + 1;
    at += 1 + length;
  }
  return 0;
}

}  // namespace

TBrowserSize MeasureGif(TBytes file) {
  if (file.size() < 13) return Refused(TPictureFormat::Gif, TRefusal::GifEndsInScreen);
  const uint32_t screenWidth = LE16(file.data() + 6);
  const uint32_t screenHeight = LE16(file.data() + 8);
  const uint8_t packed = file[10];
  size_t at = 13;
  if (packed & 0x80) at += 3 * (size_t{2} << (packed & 7));
  for (;;) {
    if (at >= file.size()) return Refused(TPictureFormat::Gif, TRefusal::GifEndsBeforeImage);
    const uint8_t introducer = file[at];
    if (introducer == '!') {
      if (file.size() - at < 2) return Refused(TPictureFormat::Gif, TRefusal::GifEndsInExtension);
      const uint8_t label = file[at + 1];
      if (label == 0xF9 && at + 2 < file.size() && file[at + 2] != 4) {
        return Refused(TPictureFormat::Gif, TRefusal::GifControlNot4Bytes);
      }
      const size_t next = SkipSubBlocks(file, at + 2);
      if (next == 0) return Refused(TPictureFormat::Gif, TRefusal::GifEndsInExtension);
      at = next;
    } else if (introducer == ',') {
      // The frame's rectangle is all the size needs; its flags byte may be missing.
      if (file.size() - at < 9) return Refused(TPictureFormat::Gif, TRefusal::GifEndsInDescriptor);
      const uint32_t left = LE16(file.data() + at + 1), top = LE16(file.data() + at + 3);
      const uint32_t width = LE16(file.data() + at + 5), height = LE16(file.data() + at + 7);
      return RasterSize(TPictureFormat::Gif, std::max(screenWidth, left + width),
                        std::max(screenHeight, top + height));
    } else {
      // The trailer, or bytes that are no block: the picture ends here, without a frame.
      return RasterSize(TPictureFormat::Gif, screenWidth, screenHeight);
    }
  }
}

TDecodeResult DecodeGif(TBytes file) {
  // Our own GIF reader. Its errors end the frames early; of its warnings, the data ending early
  // or running short means missing pixels (the others are damage without loss, such as a frame
  // beyond the screen).
  // The reader's decoder tables are the thread's, its registries built once and only read: GIFs
  // decode on every job at once.
  TGIFImage gif;
  bool endsEarly = false;
  gif.WarningHandler = [&endsEarly](TObject&, TGIFSeverity, const char* message) {
    const std::string_view text = message;
    if (text == gifmsg::PrematureEOF || text == gifmsg::BitBufferUnderrun) endsEarly = true;
  };
  TMemoryStream stream(file);
  try {
    gif.LoadFromStream(stream);
  } catch (const GIFException& e) {
    return DecodeFailed(TDecodeProblem::Damaged);
  } catch (const EOutOfMemory&) {
    return OverPixelBudget();
  }
  if (endsEarly) return DecodeFailed(TDecodeProblem::EndsEarly);
  return {};
}

}  // namespace qv::web
