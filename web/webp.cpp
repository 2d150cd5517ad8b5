// WebP as Chromium takes it: libwebp's demuxer (the one the browser uses) over the whole file. The
// size is the canvas: the VP8X chunk's for the extended format, else the one lossy (VP8) or
// lossless (VP8L) frame's. The demuxer refuses a RIFF size smaller than the chunks it holds, a
// still picture whose frame does not fill the VP8X canvas exactly, and a file without a frame
// (an animation without ANMF frames among them). Truncated frame data keeps the size.
#include <webp/demux.h>

#include "web/formats.h"

namespace qv::web {
namespace {

struct TDemuxer {
  WebPDemuxer* Demuxer;
  ~TDemuxer() { WebPDemuxDelete(Demuxer); }
};

}  // namespace

TBrowserSize MeasureWebp(TBytes file) {
  const WebPData data{file.data(), file.size()};
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  const TDemuxer demux{WebPDemuxPartial(&data, &state)};
  if (demux.Demuxer == nullptr || state < WEBP_DEMUX_PARSED_HEADER) {
    return Refused("webp", "the RIFF container or its chunks do not parse");
  }
  if (WebPDemuxGetI(demux.Demuxer, WEBP_FF_FRAME_COUNT) == 0) {
    return Refused("webp", "no frame");
  }
  return RasterSize("webp", WebPDemuxGetI(demux.Demuxer, WEBP_FF_CANVAS_WIDTH),
                    WebPDemuxGetI(demux.Demuxer, WEBP_FF_CANVAS_HEIGHT));
}

}  // namespace qv::web
