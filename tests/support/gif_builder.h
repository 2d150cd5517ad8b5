#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gif/picture.h"
#include "platform/stream.h"

namespace qv::test {

// LZW codes for the pixels without any string reuse (one code per pixel), between a leading clear
// code and a trailing end code, packed lowest bit first. Every value must be below 2^minCodeSize.
std::vector<uint8_t> LzwEncodeLiteral(uint8_t minCodeSize, std::span<const uint8_t> pixels);

// Builds GIF byte strings piece by piece; every call appends and answers the builder.
class GifBuilder {
 public:
  GifBuilder& Raw(std::initializer_list<uint8_t> bytes);
  GifBuilder& Raw(std::span<const uint8_t> bytes);
  GifBuilder& Text(std::string_view text);
  GifBuilder& U8(uint8_t value);
  GifBuilder& U16(uint16_t value);

  // Signature and version, six bytes as given.
  GifBuilder& Header(std::string_view signatureAndVersion = "GIF89a");
  GifBuilder& ScreenDescriptor(uint16_t width, uint16_t height, uint8_t packed = 0,
                               uint8_t background = 0, uint8_t aspect = 0);
  // Header and descriptor; with colors > 0 a global colour table of 2^(n+1) >= colors entries.
  GifBuilder& Screen(uint16_t width, uint16_t height, int colors = 0);
  // count entries; entry i is (i, 255 - i, i / 2).
  GifBuilder& ColorTable(int count);

  // Length-prefixed sub-blocks, then the terminator unless told otherwise.
  GifBuilder& SubBlocks(const std::vector<std::vector<uint8_t>>& blocks, bool terminator = true);
  // Any bytes as sub-blocks of at most 255 bytes, then the terminator.
  GifBuilder& DataAsSubBlocks(std::span<const uint8_t> data);

  GifBuilder& GraphicControl(uint8_t packed, uint16_t delay, uint8_t transparentIndex);
  GifBuilder& Comment(const std::vector<std::string>& lines);
  // 21 FF, block size 11 and the eleven bytes of identification, then the sub-blocks.
  GifBuilder& Application(std::string_view identification,
                          const std::vector<std::vector<uint8_t>>& blocks);
  // 21 FF 0B "NETSCAPE2.0" 03 01 <count> 00.
  GifBuilder& LoopExtension(uint16_t loopCount);

  GifBuilder& ImageDescriptor(uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                              uint8_t packed = 0);
  // The minimum code size byte and the pixels coded with LzwEncodeLiteral, as sub-blocks.
  GifBuilder& ImageData(uint8_t minCodeSize, std::span<const uint8_t> pixels);
  // A descriptor at (0, 0) and its image data (minimum code size 2, or more for larger values);
  // pixel i is i mod 4 when no pixels are given.
  GifBuilder& Image(uint16_t width, uint16_t height, std::vector<uint8_t> pixels = {});
  // Image data of code size 2 that is only a clear and an end code: the frame keeps its pre-fill.
  GifBuilder& EmptyImageData();
  GifBuilder& Trailer();
  // Appends value until the byte string is size bytes long.
  GifBuilder& PadTo(size_t size, uint8_t value = 0);

  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  TMemoryStream Stream() const { return TMemoryStream(std::span<const uint8_t>(bytes_)); }

 private:
  std::vector<uint8_t> bytes_;
};

// A builder holding a header and a logical screen of the given size with a two-entry global
// colour table.
GifBuilder TwoColorScreen(uint16_t width, uint16_t height);

// Loads the stream into the picture; answers "" on success, else the GIFException's message.
// Other errors pass on.
std::string TryLoad(TGIFImage& image, TStream& stream);

// Records what a GIF picture reports: attach with Attach(image) before loading.
struct GifEvents {
  struct Warning {
    std::string Sender;
    TGIFSeverity Severity;
    std::string Message;
  };
  struct ProgressStep {
    std::string Sender;
    TProgressStage Stage;
    int PercentDone;
    bool RedrawNow;
    std::string Msg;
  };
  std::vector<Warning> Warnings;
  std::vector<ProgressStep> Progress;

  void Attach(TGIFImage& image);
  // "Sender: Message" per warning, in order; severity other than 1 shows as a suffix.
  std::vector<std::string> WarningLines() const;
};

}  // namespace qv::test
