/*
 * Builds small image files in memory as byte vectors: each format's builder adds lengths,
 * checksums and offsets around content that is generated, compressed, encoded or fixed. The
 * low-level writers append to a vector passed in, while the builders return a new one, so pieces
 * can be joined, nested or damaged on purpose before a whole file is put together. The EXIF code
 * computes its layout before writing a byte, because its entries hold offsets to what follows
 * them. ISO boxes go the other way too: a file is read into a tree, edited there and written back
 * with new sizes. No state is kept between calls.
 */
#include "support/web_pictures.h"

#if QUORVEL_WITH_LIBAVIF
#include <avif/avif.h>
#endif
#include <zlib.h>

#include <stdexcept>

#include "platform/c_handle.h"
#include "support/gif_builder.h"
#include "support/pictures.h"

namespace qv::test {
namespace {

void PutBE32(TFile& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
// Appends the lowest bytes of v, least significant first, and drops the rest: 258 in 3 bytes
// becomes 02 01 00. At most 4 bytes make sense, since a larger shift would exceed the 32-bit
// value.
void PutLE(TFile& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

TFile Join(std::initializer_list<TFile> parts) {
  TFile out;
  for (const TFile& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Copies by the view's length, so embedded NULs are kept and no terminator is added.
TFile Bytes(std::string_view text) {
  return TFile(text.begin(), text.end());
}

TFile PngSignature() {
  return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
}

TFile PngChunk(std::string_view type, const TFile& data, bool badCrc) {
  TFile out;
  PutBE32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the type and the data but not the length field, hence the start at offset 4 and
  // the 4 extra bytes. An empty IEND chunk has its CRC taken over just its 4 type bytes.
  uLong crc = crc32(0L, out.data() + 4, static_cast<uInt>(data.size() + 4));
  // Flipping one bit is enough to make the stored CRC wrong while length, type and data stay
  // intact.
  if (badCrc) crc ^= 1;
  PutBE32(out, static_cast<uint32_t>(crc));
  return out;
}

TFile PngIhdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
              uint8_t interlace) {
  TFile data;
  PutBE32(data, width);
  PutBE32(data, height);
  // The two zeros are the compression and filter methods, the only values PNG defines. With them
  // the data is 13 bytes long.
  data.insert(data.end(), {depth, colourType, 0, 0, interlace});
  return PngChunk("IHDR", data);
}

// The rows fit only the default depth and colour type of PngIhdr: one filter byte and 4 bytes a
// pixel, so 3 x 2 gives 2 * (1 + 12) = 26 bytes before compression.
TFile PngIdat(uint32_t width, uint32_t height) {
  TFile raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), size_t{width} * 4, 0x80);
  }
  // compress takes the buffer's capacity in length and leaves the packed size there, so the vector
  // starts at the worst case and is cut down afterwards.
  uLongf length = compressBound(static_cast<uLong>(raw.size()));
  TFile packed(length);
  if (compress(packed.data(), &length, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) {
    throw std::runtime_error("zlib compress failed");
  }
  packed.resize(length);
  return PngChunk("IDAT", packed);
}

TFile PngIend() {
  return PngChunk("IEND", {});
}

TFile PngFctl(uint32_t width, uint32_t height, uint32_t left, uint32_t top) {
  TFile data;
  for (uint32_t v : {0u, width, height, left, top}) PutBE32(data, v);
  // A delay of 1/1 second as two 16-bit numbers, then dispose and blend operations 0. The first of
  // the five numbers above is the sequence number, 0 here.
  data.insert(data.end(), {0, 1, 0, 1, 0, 0});
  return PngChunk("fcTL", data);
}

TFile Png(uint32_t width, uint32_t height) {
  return Join({PngSignature(), PngIhdr(width, height), PngIdat(width, height), PngIend()});
}

TFile GifHeader(uint16_t screenWidth, uint16_t screenHeight, const char* version) {
  return GifBuilder()
      .Header(std::string("GIF") + version)
      .ScreenDescriptor(screenWidth, screenHeight, 0x80)
      .ColorTable(2)
      .Bytes();
}

TFile GifFrame(uint16_t left, uint16_t top, uint16_t width, uint16_t height) {
  // Code size 2: clear, one literal, end; the rest of the frame keeps its pre-fill.
  return GifBuilder().ImageDescriptor(left, top, width, height).Raw({2, 2, 0x44, 0x01, 0}).Bytes();
}

// Attributes and content go in verbatim, without escaping, so malformed markup can be made as
// well. Empty content gives a self-closing root.
TFile Svg(std::string_view rootAttributes, std::string_view content) {
  std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\"";
  if (!rootAttributes.empty()) text += " " + std::string(rootAttributes);
  text += content.empty() ? "/>" : ">" + std::string(content) + "</svg>";
  return Bytes(text);
}

TFile ExifTiff(const TJpegExif& exif) {
  // A big-endian TIFF: IFD 0 with the orientation, resolutions, unit and (unless they go into IFD
  // 0) a pointer to the Exif IFD with the pixel dimensions; the resolutions' rationals after both.
  struct TEntry {
    uint16_t Tag, Type;
    uint32_t Value;  // a SHORT in the high half, as TIFF stores it
  };
  std::vector<TEntry> ifd0, exifIfd;
  // TIFF wants the entries of an IFD in ascending tag order, which the order of these pushes
  // provides, also when the dimensions go into IFD 0. A SHORT sits at the left of its 4-byte
  // field: orientation 6 is written as 00 06 00 00.
  if (exif.Orientation) ifd0.push_back({0x0112, 3, uint32_t{*exif.Orientation} << 16});
  if (exif.ResolutionsPerInch) {
    ifd0.push_back({0x011A, 5, 0});  // offsets filled in below
    ifd0.push_back({0x011B, 5, 0});
  }
  if (exif.Unit) ifd0.push_back({0x0128, 3, uint32_t{*exif.Unit} << 16});
  std::vector<TEntry>& dimensions = exif.DimensionsInIfd0 ? ifd0 : exifIfd;
  if (exif.PixelX) dimensions.push_back({0xA002, 4, *exif.PixelX});
  if (exif.PixelY) dimensions.push_back({0xA003, 4, *exif.PixelY});
  // The pointer has to be added before the sizes are taken, as it lengthens IFD 0 by 12 bytes. Its
  // value is filled in once the layout is known.
  if (!exifIfd.empty()) ifd0.push_back({0x8769, 4, 0});
  const auto ifdSize = [](const std::vector<TEntry>& e) { return 2 + 12 * e.size() + 4; };
  // Offsets count from the start of the TIFF block, whose header takes 8 bytes. With every field
  // set and the dimensions in the Exif IFD, IFD 0 has 5 entries (66 bytes) and the Exif IFD 2 (30
  // bytes), so the latter starts at 74 and the rationals at 104 and 112.
  const uint32_t exifAt = static_cast<uint32_t>(8 + ifdSize(ifd0));
  const uint32_t rationalsAt =
      static_cast<uint32_t>(exifAt + (exifIfd.empty() ? 0 : ifdSize(exifIfd)));
  for (TEntry& e : ifd0) {
    if (e.Tag == 0x011A) e.Value = rationalsAt;
    if (e.Tag == 0x011B) e.Value = rationalsAt + 8;
    if (e.Tag == 0x8769) e.Value = exifAt;
  }
  TFile tiff = {'M', 'M', 0, 42, 0, 0, 0, 8};
  const auto put = [&tiff](uint32_t v, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) tiff.push_back(uint8_t(v >> shift));
  };
  // The order written must match the offsets computed above: IFD 0, the Exif IFD if it has
  // entries, then the rationals.
  for (const std::vector<TEntry>* ifd : {&ifd0, &exifIfd}) {
    if (ifd->empty()) continue;
    put(static_cast<uint32_t>(ifd->size()), 2);
    for (const TEntry& e : *ifd) {
      put(e.Tag, 2);
      put(e.Type, 2);
      // Each entry holds a single value, so the count is 1.
      put(1, 4);
      put(e.Value, 4);
    }
    // Offset 0 ends the chain of IFDs; the Exif IFD is reached through its pointer entry instead.
    put(0, 4);
  }
  if (exif.ResolutionsPerInch) {
    for (const auto& [numerator, denominator] :
         {exif.ResolutionsPerInch->first, exif.ResolutionsPerInch->second}) {
      put(numerator, 4);
      put(denominator, 4);
    }
  }
  return tiff;
}

TFile JpegWithExif(const TFile& jpeg, const TJpegExif& exif) {
  // The length 6 is given because the literal holds NULs, at which a plain conversion would stop.
  TFile payload = Join({Bytes(std::string_view("Exif\0\0", 6)), ExifTiff(exif)});
  // The input must hold at least the two bytes of SOI. The new segment goes right behind them,
  // ahead of segments already there.
  TFile out(jpeg.begin(), jpeg.begin() + 2);
  // The segment length counts its own two bytes but not the marker. The largest block ExifTiff
  // makes is 120 bytes, so 120 + 6 + 2 = 128 fits easily.
  out.insert(out.end(), {0xFF, 0xE1, static_cast<uint8_t>((payload.size() + 2) >> 8),
                         static_cast<uint8_t>(payload.size() + 2)});
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

TFile JpegWithOrientation(const TFile& jpeg, uint16_t orientation) {
  TJpegExif exif;
  exif.Orientation = orientation;
  return JpegWithExif(jpeg, exif);
}

TFile WebpLossy() {
  return {0x52, 0x49, 0x46, 0x46, 0x36, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50, 0x56,
          0x50, 0x38, 0x20, 0x2a, 0x00, 0x00, 0x00, 0xb0, 0x01, 0x00, 0x9d, 0x01, 0x2a,
          0x03, 0x00, 0x02, 0x00, 0x02, 0x00, 0x34, 0x25, 0xa0, 0x02, 0x74, 0xba, 0x00,
          0x04, 0x66, 0x80, 0x00, 0xfe, 0xf0, 0x9b, 0x43, 0xf8, 0xb5, 0xad, 0xc2, 0xd2,
          0xc3, 0xfd, 0x57, 0x88, 0x33, 0x3d, 0x64, 0x00, 0x00, 0x00};
}

TFile WebpLossless() {
  return {0x52, 0x49, 0x46, 0x46, 0x1e, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50, 0x56,
          0x50, 0x38, 0x4c, 0x11, 0x00, 0x00, 0x00, 0x2f, 0x02, 0x40, 0x00, 0x10, 0x07,
          0x50, 0xc0, 0x02, 0x16, 0xb0, 0x80, 0x81, 0x88, 0xe8, 0x7f, 0x00, 0x00};
}

// The chunks are appended as given, so they must bring their own headers and padding.
TFile WebpExtended(uint32_t canvasWidth, uint32_t canvasHeight, uint8_t flags,
                   const TFile& chunks) {
  TFile inner = Bytes("WEBPVP8X");
  PutLE(inner, 10, 4);
  inner.insert(inner.end(), {flags, 0, 0, 0});
  // The canvas is stored as size minus one in 24 bits: width 3 becomes 02 00 00.
  PutLE(inner, canvasWidth - 1, 3);
  PutLE(inner, canvasHeight - 1, 3);
  inner.insert(inner.end(), chunks.begin(), chunks.end());
  TFile out = Bytes("RIFF");
  // The RIFF size leaves out the first 8 bytes of the file. Without further chunks it is 22 in a
  // file of 30 bytes.
  PutLE(out, static_cast<uint32_t>(inner.size()), 4);
  out.insert(out.end(), inner.begin(), inner.end());
  return out;
}

#if QUORVEL_WITH_LIBAVIF
TFile Avif(uint32_t width, uint32_t height, const TAvifTransforms& transforms) {
  const TCHandle<avifImage, avifImageDestroy> owned(
      avifImageCreate(width, height, 8, AVIF_PIXEL_FORMAT_YUV444));
  avifImage* image = owned.get();
  avifImageAllocatePlanes(image, AVIF_PLANES_YUV);
  for (int plane = 0; plane < 3; ++plane) {
    for (uint32_t y = 0; y < height; ++y) {
      // Rows may be padded, so the step is the plane's row size while only width samples are
      // filled. In 4:4:4 all three planes have the full width and height.
      std::fill_n(image->yuvPlanes[plane] + y * image->yuvRowBytes[plane], width, 128);
    }
  }
  if (transforms.Alpha) {
    // Not opaque: the encoder leaves an opaque alpha plane out.
    avifImageAllocatePlanes(image, AVIF_PLANES_A);
    for (uint32_t y = 0; y < height; ++y)
      std::fill_n(image->alphaPlane + y * image->alphaRowBytes, width, 128);
  }
  // Zero turns still writes an irot property with angle 0; only a negative value leaves it out.
  if (transforms.QuarterTurns >= 0) {
    image->transformFlags |= AVIF_TRANSFORM_IROT;
    image->irot.angle = static_cast<uint8_t>(transforms.QuarterTurns);
  }
  if (transforms.MirrorAxis >= 0) {
    image->transformFlags |= AVIF_TRANSFORM_IMIR;
    image->imir.mode = static_cast<uint8_t>(transforms.MirrorAxis);
  }
  if (transforms.CropWidth > 0) {
    avifCropRect crop{transforms.CropX, transforms.CropY, transforms.CropWidth,
                      transforms.CropHeight};
    avifDiagnostics diagnostics{};
    // A clean aperture stores the crop's size and the offset of its centre from the picture's
    // centre, as fractions, so libavif converts the rectangle and rejects one it cannot express.
    if (!avifCleanApertureBoxConvertCropRect(&image->clap, &crop, width, height,
                                             AVIF_PIXEL_FORMAT_YUV444, &diagnostics)) {
      throw std::runtime_error("libavif refuses the crop");
    }
    image->transformFlags |= AVIF_TRANSFORM_CLAP;
  }
  const TCHandle<avifEncoder, avifEncoderDestroy> encoder(avifEncoderCreate());
  encoder->speed = AVIF_SPEED_FASTEST;
  avifRWData output = AVIF_DATA_EMPTY;
  const avifResult result = avifEncoderWrite(encoder.get(), image, &output);
  // The bytes are copied and the encoder's buffer freed before the result is checked, so a failure
  // does not leak it.
  TFile out(output.data, output.data + output.size);
  avifRWDataFree(&output);
  if (result != AVIF_RESULT_OK) throw std::runtime_error(avifResultToString(result));
  return out;
}
bool HasAvifEncoder() {
  return true;
}
#else
bool HasAvifEncoder() {
  return false;
}
TFile Avif(uint32_t, uint32_t, const TAvifTransforms&) {
  throw std::runtime_error("this build has no AVIF encoder (libavif)");
}
#endif

// Does not search nested boxes, so deeper ones are reached by chaining calls. The reference points
// into Boxes and is invalid once that vector reallocates.
TIsoBox& TIsoBox::Box(std::string_view type) {
  for (TIsoBox& box : Boxes) {
    if (box.Type == type) return box;
  }
  throw std::runtime_error("no box " + std::string(type));
}

namespace {

std::vector<TIsoBox> ReadBoxes(const uint8_t* at, const uint8_t* end) {
  std::vector<TIsoBox> boxes;
  while (end - at >= 8) {
    const uint32_t size =
        (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
    // The size includes the 8-byte header. The special sizes 0 (to the end of the file) and 1 (a
    // 64-bit size follows) are therefore refused too.
    if (size < 8 || size > static_cast<size_t>(end - at)) throw std::runtime_error("bad box");
    TIsoBox box;
    box.Type.assign(reinterpret_cast<const char*>(at + 4), 4);
    const uint8_t* body = at + 8;
    const uint8_t* next = at + size;
    box.Container = box.Type == "meta" || box.Type == "iprp" || box.Type == "ipco";
    if (box.Container) {
      const size_t head = box.Type == "meta" ? 4 : 0;
      box.Head.assign(body, body + head);
      box.Boxes = ReadBoxes(body + head, next);
    } else {
      box.Payload.assign(body, next);
    }
    boxes.push_back(std::move(box));
    at = next;
  }
  return boxes;
}

}  // namespace

std::vector<TIsoBox> ReadIsoBoxes(const TFile& file) {
  return ReadBoxes(file.data(), file.data() + file.size());
}

// Sizes are computed from the contents, innermost first, so an edited tree needs no size updates.
// Leaf payloads are copied unchanged: file offsets inside one, as in iloc, stay as they were even
// if boxes before the data grow.
TFile WriteIsoBoxes(const std::vector<TIsoBox>& boxes) {
  TFile out;
  for (const TIsoBox& box : boxes) {
    const TFile body = box.Container ? Join({box.Head, WriteIsoBoxes(box.Boxes)}) : box.Payload;
    const auto size = static_cast<uint32_t>(body.size() + 8);
    out.insert(out.end(),
               {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)});
    out.insert(out.end(), box.Type.begin(), box.Type.end());
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

}  // namespace qv::test
