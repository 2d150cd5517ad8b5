// Decode depth: every picture the header depth found shown is decoded once, with the library the
// format needs, to tell whether all its pixels come. The browser keeps the size either way and
// paints what decoded, so a decoder's complaint is reported beside the size, not instead of it.
// Rows are decoded into one reused row where the library allows it; a whole picture is held only
// by decoders that need it, and never beyond the pixel budget.
// jpeglib.h needs size_t and FILE declared first.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <spng.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "gif/errors.h"
#include "gif/picture.h"
#include "picture/budgets.h"
#include "platform/errors.h"
#include "platform/stream.h"
#include "web/formats.h"

namespace qv::web {
namespace {

constexpr const char* kOverBudget = "more pixel bytes than the pixel budget; not decoded";

bool WithinBudget(uint64_t width, uint64_t height) {
  return width * height * 4 <= kPixelBudget;
}

struct TSpngContext {
  spng_ctx* Context = spng_ctx_new(0);
  ~TSpngContext() { spng_ctx_free(Context); }
  TSpngContext() = default;
  TSpngContext(const TSpngContext&) = delete;
  TSpngContext& operator=(const TSpngContext&) = delete;
};

struct TJpegFailure {
  jpeg_error_mgr Manager;
  std::jmp_buf Escape;
  char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  auto* failure = reinterpret_cast<TJpegFailure*>(cinfo->err);
  cinfo->err->format_message(cinfo, failure->Message);
  std::longjmp(failure->Escape, 1);
}

// Of the library's warnings only the early end of the data means missing pixels (the library
// fills the rest with grey); corrupt bytes between markers and the like decode all the same.
void JpegWarning(j_common_ptr cinfo, int level) {
  auto* failure = reinterpret_cast<TJpegFailure*>(cinfo->err);
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF && failure->Message[0] == '\0') {
    cinfo->err->format_message(cinfo, failure->Message);
  }
}

// Holds nothing with a destructor, so that longjmp may leave it; the row comes from the caller.
// Answers the library's complaint in message, empty when every row came.
void DecodeJpegRows(const uint8_t* data, unsigned long size, std::vector<uint8_t>& row,
                    TJpegFailure& failure) {
  jpeg_decompress_struct cinfo{};
  cinfo.err = jpeg_std_error(&failure.Manager);
  failure.Manager.error_exit = JpegErrorExit;
  failure.Manager.emit_message = JpegWarning;
  failure.Message[0] = '\0';
  if (setjmp(failure.Escape) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, size);
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  row.resize(size_t{cinfo.output_width} * static_cast<size_t>(cinfo.output_components));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

}  // namespace

std::string DecodePng(TBytes file) {
  TSpngContext png;
  if (png.Context == nullptr) return "no memory for the decoder";
  spng_ctx* ctx = png.Context;
  // The browser skips ancillary chunks with a bad CRC and keeps a critical one's check.
  spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  spng_set_image_limits(ctx, 0x7FFFFFFF, 0x7FFFFFFF);
  spng_set_png_buffer(ctx, file.data(), file.size());
  spng_ihdr ihdr{};
  int error = spng_get_ihdr(ctx, &ihdr);
  if (error == 0 && !WithinBudget(ihdr.width, ihdr.height)) return kOverBudget;
  size_t imageSize = 0;
  if (error == 0) error = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &imageSize);
  if (error == 0)
    error = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_PROGRESSIVE);
  if (error == 0) {
    std::vector<uint8_t> row(size_t{ihdr.width} * 4);
    while ((error = spng_decode_row(ctx, row.data(), row.size())) == 0) {
    }
    if (error == SPNG_EOI) error = 0;
  }
  return error == 0 ? std::string() : spng_strerror(error);
}

std::string DecodeJpeg(TBytes file) {
  std::vector<uint8_t> row;
  auto failure = std::make_unique<TJpegFailure>();
  DecodeJpegRows(file.data(), static_cast<unsigned long>(file.size()), row, *failure);
  return failure->Message;
}

std::string DecodeGif(TBytes file) {
  // Our own GIF reader. Its errors end the frames early; of its warnings, the data ending early
  // or running short means missing pixels (the others are damage without loss, such as a frame
  // beyond the screen).
  // The reader lends process-wide decoder tables and keeps process-wide extension registries:
  // one GIF at a time, whatever the number of jobs.
  static std::mutex oneAtATime;
  const std::lock_guard<std::mutex> lock(oneAtATime);
  TGIFImage gif;
  std::string warning;
  gif.WarningHandler = [&warning](TObject&, TGIFSeverity, const char* message) {
    const std::string_view text = message;
    if (warning.empty() && (text == gifmsg::PrematureEOF || text == gifmsg::BitBufferUnderrun)) {
      warning = message;
    }
  };
  TMemoryStream stream(file);
  try {
    gif.LoadFromStream(stream);
  } catch (const GIFException& e) {
    return e.what();
  } catch (const EOutOfMemory&) {
    return kOverBudget;
  }
  return warning;
}

std::string DecodeWebp(TBytes file) {
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK) {
    return "libwebp cannot read the bitstream's features";
  }
  if (features.has_animation) {
    // Every frame of an animation, through the demuxer.
    const WebPData data{file.data(), file.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (demux == nullptr) return "libwebp cannot demux the animation";
    std::string result;
    WebPIterator frame{};
    if (WebPDemuxGetFrame(demux, 1, &frame)) {
      do {
        if (!WithinBudget(static_cast<uint64_t>(frame.width),
                          static_cast<uint64_t>(frame.height))) {
          result = kOverBudget;
          break;
        }
        int w = 0, h = 0;
        uint8_t* pixels = WebPDecodeRGBA(frame.fragment.bytes, frame.fragment.size, &w, &h);
        if (pixels == nullptr) {
          result = "frame " + std::to_string(frame.frame_num) + " does not decode";
          break;
        }
        WebPFree(pixels);
      } while (WebPDemuxNextFrame(&frame));
      WebPDemuxReleaseIterator(&frame);
    }
    WebPDemuxDelete(demux);
    return result;
  }
  if (!WithinBudget(static_cast<uint64_t>(features.width),
                    static_cast<uint64_t>(features.height))) {
    return kOverBudget;
  }
  int w = 0, h = 0;
  uint8_t* pixels = WebPDecodeRGBA(file.data(), file.size(), &w, &h);
  if (pixels == nullptr) return "libwebp cannot decode the picture";
  WebPFree(pixels);
  return {};
}

}  // namespace qv::web
