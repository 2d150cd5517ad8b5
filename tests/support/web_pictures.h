#pragma once

// Small pictures of the formats browsers show, for the browser-size tests, the fuzz seeds and
// (through write_test_pictures) the scripts; JPEG, BMP and ICO are in support/pictures.h, GIF's
// builder in support/gif_builder.h. Containers are built here, pixel data real where a decoder
// reads it (PNG rows, libjpeg, libavif) or taken from cwebp. Built where the browser-sizes layer
// is.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/pictures.h"

namespace qv::test {

using TFile = std::vector<uint8_t>;

TFile Join(std::initializer_list<TFile> parts);
TFile Bytes(std::string_view text);

// PNG: the signature and chunks with their CRCs (badCrc breaks one).
TFile PngSignature();
TFile PngChunk(std::string_view type, const TFile& data, bool badCrc = false);
TFile PngIhdr(uint32_t width, uint32_t height, uint8_t depth = 8, uint8_t colourType = 6,
              uint8_t interlace = 0);
// Filter byte 0 and grey pixels for every row of an 8-bit RGBA picture, deflated.
TFile PngIdat(uint32_t width, uint32_t height);
TFile PngIend();
TFile PngFctl(uint32_t width, uint32_t height, uint32_t left = 0, uint32_t top = 0);
TFile Png(uint32_t width, uint32_t height);

// GIF through GifBuilder: header with a two-colour table, and a frame of one LZW code.
TFile GifHeader(uint16_t screenWidth, uint16_t screenHeight, const char* version = "89a");
TFile GifFrame(uint16_t left, uint16_t top, uint16_t width, uint16_t height);

// SVG: a root element of the SVG namespace with the attributes and content given.
TFile Svg(std::string_view rootAttributes, std::string_view content = "");

// The fields of an EXIF block, big-endian: in a JPEG's APP1 segment right after SOI, or as the TIFF
// block alone (a PNG's eXIf chunk).
struct TJpegExif {
  std::optional<uint16_t> Orientation;
  // XResolution and YResolution as numerator and denominator.
  std::optional<std::pair<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, uint32_t>>>
      ResolutionsPerInch;
  std::optional<uint16_t> Unit;  // ResolutionUnit: 2 inches, 3 centimetres
  std::optional<uint32_t> PixelX, PixelY;
  bool DimensionsInIfd0 = false;  // else in the Exif IFD
};
TFile ExifTiff(const TJpegExif& exif);
TFile JpegWithExif(const TFile& jpeg, const TJpegExif& exif);
TFile JpegWithOrientation(const TFile& jpeg, uint16_t orientation);

// WebP made by cwebp of a 3 x 2 picture, lossy (VP8) and lossless (VP8L).
TFile WebpLossy();
TFile WebpLossless();
// The extended format: a VP8X chunk with the canvas and flags, then the chunks given.
TFile WebpExtended(uint32_t canvasWidth, uint32_t canvasHeight, uint8_t flags, const TFile& chunks);

struct TAvifTransforms {
  int QuarterTurns = -1;  // irot angle 0 to 3; -1: no irot
  int MirrorAxis = -1;    // imir axis; -1: no imir
  // A clean aperture from this crop rectangle (x, y, width, height); width 0: none.
  uint32_t CropX = 0, CropY = 0, CropWidth = 0, CropHeight = 0;
  bool Alpha = false;  // a half-transparent alpha plane: a second item, auxiliary to the first
};
// An AVIF encoded by libavif, where the build has libavif (the Windows build has not: it throws).
TFile Avif(uint32_t width, uint32_t height, const TAvifTransforms& transforms = {});
bool HasAvifEncoder();

// The boxes of an ISO base media file as a tree, to edit a file box by box: meta, iprp and ipco
// are read as containers (meta's version and flags kept in Head), every other box as its payload.
struct TIsoBox {
  std::string Type;
  TFile Head;     // a container's bytes before its boxes (meta's version and flags)
  TFile Payload;  // a leaf's bytes
  std::vector<TIsoBox> Boxes;
  bool Container = false;

  // The first box of the type at this level; throws when there is none.
  TIsoBox& Box(std::string_view type);
};
std::vector<TIsoBox> ReadIsoBoxes(const TFile& file);
TFile WriteIsoBoxes(const std::vector<TIsoBox>& boxes);

}  // namespace qv::test
