// WebP as Chromium takes it: libwebp's demuxer (the one the browser uses) over the whole file. The
// size is the canvas: the VP8X chunk's for the extended format, else the one lossy (VP8) or
// lossless (VP8L) frame's. The demuxer refuses a RIFF size smaller than the chunks it holds, a
// still picture whose frame does not fill the VP8X canvas exactly, and a file without a frame
// (an animation without ANMF frames among them). Truncated frame data keeps the size.
#include <webp/decode.h>
#include <webp/demux.h>

#include <string>

#include "platform/c_handle.h"
#include "web/formats.h"

namespace qv::web {
namespace {

using TDemuxer = TCHandle<WebPDemuxer, WebPDemuxDelete>;
using TWebpPixels = TCHandle<uint8_t, WebPFree>;

// Decodes one bitstream (a still picture, or an animation frame's); false when it does not.
bool DecodesWhole(const uint8_t* data, size_t size) {
  int width = 0, height = 0;
  return TWebpPixels(WebPDecodeRGBA(data, size, &width, &height)) != nullptr;
}

}  // namespace

TBrowserSize MeasureWebp(TBytes file) {
  const WebPData data{file.data(), file.size()};
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  const TDemuxer demux(WebPDemuxPartial(&data, &state));
  if (demux == nullptr || state < WEBP_DEMUX_PARSED_HEADER) {
    return Refused(TPictureFormat::Webp, TRefusal::WebpContainer);
  }
  if (WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT) == 0) {
    return Refused(TPictureFormat::Webp, TRefusal::WebpNoFrame);
  }
  return RasterSize(TPictureFormat::Webp, WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH),
                    WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
}

TDecodeResult DecodeWebp(TBytes file) {
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK) {
    return DecodeFailed(TDecodeProblem::Damaged, "the bitstream's features");
  }
  if (!features.has_animation) {
    if (!WithinPixelBudget(static_cast<uint64_t>(features.width),
                           static_cast<uint64_t>(features.height))) {
      return OverPixelBudget();
    }
    if (!DecodesWhole(file.data(), file.size())) {
      return DecodeFailed(TDecodeProblem::Damaged);
    }
    return {};
  }
  // Every frame of an animation, through the demuxer.
  const WebPData data{file.data(), file.size()};
  const TDemuxer demux(WebPDemux(&data));
  if (demux == nullptr) return DecodeFailed(TDecodeProblem::Damaged, "the animation's container");
  TDecodeResult result;
  WebPIterator frame{};
  if (WebPDemuxGetFrame(demux.get(), 1, &frame)) {
    do {
      if (!WithinPixelBudget(static_cast<uint64_t>(frame.width),
                             static_cast<uint64_t>(frame.height))) {
        result = OverPixelBudget();
        break;
      }
      if (!DecodesWhole(frame.fragment.bytes, frame.fragment.size)) {
        result = DecodeFailed(TDecodeProblem::Damaged, "frame " + std::to_string(frame.frame_num));
        break;
      }
    } while (WebPDemuxNextFrame(&frame));
    WebPDemuxReleaseIterator(&frame);
  }
  return result;
}

}  // namespace qv::web
