/*
 * Assembles GIF files in memory for tests, block by block, and captures what a picture reports
 * while it loads them. Every builder call that adds data appends to one byte vector, so the order
 * of calls is the order of blocks in the file; it is not checked, and malformed files can be built
 * too. Pixels are turned into LZW codes by LzwCodeWriter, then cut into sub-blocks behind their
 * code size byte. On the loading side, GifEvents installs handlers that append to its own lists.
 */
#include "support/gif_builder.h"

#include <algorithm>

#include "gif/errors.h"
#include "support/lzw_encoder.h"

namespace qv::test {

// The strings are not used, but the decoder still defines them, so the codes widen all the same:
// with minCodeSize 2 they start at 3 bits and take 4 after the third pixel. No further clear code
// is sent; once the table is full the width stays at 12 bits.
std::vector<uint8_t> LzwEncodeLiteral(uint8_t minCodeSize, std::span<const uint8_t> pixels) {
  LzwCodeWriter writer(minCodeSize);
  writer.Put(writer.ClearCode());
  for (const uint8_t pixel : pixels) writer.Put(pixel);
  writer.Put(writer.EndCode());
  return writer.Bytes();
}

GifBuilder& GifBuilder::Raw(std::initializer_list<uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

GifBuilder& GifBuilder::Raw(std::span<const uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

GifBuilder& GifBuilder::Text(std::string_view text) {
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  return *this;
}

GifBuilder& GifBuilder::U8(uint8_t value) {
  bytes_.push_back(value);
  return *this;
}

// GIF stores numbers low byte first: 0x1234 becomes 34 12.
GifBuilder& GifBuilder::U16(uint16_t value) {
  bytes_.push_back(static_cast<uint8_t>(value));
  bytes_.push_back(static_cast<uint8_t>(value >> 8));
  return *this;
}

GifBuilder& GifBuilder::Header(std::string_view signatureAndVersion) {
  return Text(signatureAndVersion);
}

GifBuilder& GifBuilder::ScreenDescriptor(uint16_t width, uint16_t height, uint8_t packed,
                                         uint8_t background, uint8_t aspect) {
  return U16(width).U16(height).U8(packed).U8(background).U8(aspect);
}

GifBuilder& GifBuilder::Screen(uint16_t width, uint16_t height, int colors) {
  Header();
  if (colors <= 0) return ScreenDescriptor(width, height);
  // Finds the smallest table that holds the colors: 5 gives sizeCode 2, a packed byte of 0x82 and
  // 8 entries. The field has three bits, so colors must not exceed 256.
  int sizeCode = 0;
  while ((2 << sizeCode) < colors) ++sizeCode;
  return ScreenDescriptor(width, height, static_cast<uint8_t>(0x80 | sizeCode))
      .ColorTable(2 << sizeCode);
}

GifBuilder& GifBuilder::ColorTable(int count) {
  for (int i = 0; i < count; ++i) {
    U8(static_cast<uint8_t>(i)).U8(static_cast<uint8_t>(255 - i)).U8(static_cast<uint8_t>(i / 2));
  }
  return *this;
}

GifBuilder& GifBuilder::SubBlocks(const std::vector<std::vector<uint8_t>>& blocks,
                                  bool terminator) {
  // The length is a single byte, so a block may hold at most 255 bytes. An empty block writes 0,
  // which a reader takes for the terminator.
  for (const auto& block : blocks) U8(static_cast<uint8_t>(block.size())).Raw(block);
  if (terminator) U8(0);
  return *this;
}

GifBuilder& GifBuilder::DataAsSubBlocks(std::span<const uint8_t> data) {
  // 600 bytes become blocks of 255, 255 and 90; empty data leaves only the terminator.
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    U8(static_cast<uint8_t>(n)).Raw(data.subspan(at, n));
  }
  return U8(0);
}

GifBuilder& GifBuilder::GraphicControl(uint8_t packed, uint16_t delay, uint8_t transparentIndex) {
  return Raw({0x21, 0xF9, 0x04, packed}).U16(delay).U8(transparentIndex).U8(0);
}

GifBuilder& GifBuilder::Comment(const std::vector<std::string>& lines) {
  Raw({0x21, 0xFE});
  // Each line is one sub-block, with the same limit of 255 bytes; an empty line ends the comment
  // early for a reader.
  for (const auto& line : lines) U8(static_cast<uint8_t>(line.size())).Text(line);
  return U8(0);
}

GifBuilder& GifBuilder::Application(std::string_view identification,
                                    const std::vector<std::vector<uint8_t>>& blocks) {
  // The size byte is fixed at 11: a longer identification is cut, but a shorter one is not padded,
  // so the caller must give at least eleven bytes.
  return Raw({0x21, 0xFF, 0x0B}).Text(identification.substr(0, 11)).SubBlocks(blocks);
}

GifBuilder& GifBuilder::LoopExtension(uint16_t loopCount) {
  return Application("NETSCAPE2.0", {{0x01, static_cast<uint8_t>(loopCount),
                                      static_cast<uint8_t>(loopCount >> 8)}});
}

GifBuilder& GifBuilder::ImageDescriptor(uint16_t left, uint16_t top, uint16_t width,
                                        uint16_t height, uint8_t packed) {
  return U8(0x2C).U16(left).U16(top).U16(width).U16(height).U8(packed);
}

GifBuilder& GifBuilder::ImageData(uint8_t minCodeSize, std::span<const uint8_t> pixels) {
  U8(minCodeSize);
  return DataAsSubBlocks(LzwEncodeLiteral(minCodeSize, pixels));
}

GifBuilder& GifBuilder::Image(uint16_t width, uint16_t height, std::vector<uint8_t> pixels) {
  // Without an area there are no default pixels to make, and the search for the largest value
  // below needs at least one.
  if (width == 0 || height == 0) return ImageDescriptor(0, 0, width, height).ImageData(2, pixels);
  if (pixels.empty()) {
    pixels.resize(size_t{width} * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 4);
  }
  // Picks the fewest bits that hold the largest value, from 2 to 8: a largest value of 3 stays at
  // 2, 4 needs 3, and 200 needs 8.
  uint8_t codeSize = 2;
  const uint8_t largest = *std::max_element(pixels.begin(), pixels.end());
  while (codeSize < 8 && largest >> codeSize != 0) ++codeSize;
  return ImageDescriptor(0, 0, width, height).ImageData(codeSize, pixels);
}

// The codes 4 and 5 at 3 bits each fit in one byte, so this appends 02 01 2C 00.
GifBuilder& GifBuilder::EmptyImageData() {
  LzwCodeWriter w(2);
  w.Put(w.ClearCode());
  w.Put(w.EndCode());
  return U8(2).DataAsSubBlocks(w.Bytes());
}

GifBuilder& GifBuilder::Trailer() {
  return U8(0x3B);
}

GifBuilder& GifBuilder::PadTo(size_t size, uint8_t value) {
  // Only grows the data; when it is already size bytes or longer, nothing is cut.
  if (bytes_.size() < size) bytes_.resize(size, value);
  return *this;
}

GifBuilder TwoColorScreen(uint16_t width, uint16_t height) {
  GifBuilder b;
  b.Screen(width, height, 2);
  return b;
}

std::string TryLoad(TGIFImage& image, TStream& stream) {
  try {
    image.LoadFromStream(stream);
    return "";
  } catch (const GIFException& e) {
    return e.what();
  }
}

// The handlers keep a pointer to this object, so it must stay in place for as long as the picture
// may call them. Attaching replaces handlers set earlier.
void GifEvents::Attach(TGIFImage& image) {
  image.WarningHandler = [this](TObject& sender, TGIFSeverity severity, const char* message) {
    Warnings.push_back({sender.ClassName(), severity, message});
  };
  image.OnProgress = [this](TObject& sender, TProgressStage stage, uint8_t percent, bool redraw,
                            const TRect& rect, const std::string& msg) {
    // A step with a rectangle other than all zeros is recorded as "(rect)" in place of its
    // message, so a comparison of steps shows it.
    const bool emptyRect = rect.Left == 0 && rect.Top == 0 && rect.Right == 0 && rect.Bottom == 0;
    Progress.push_back({sender.ClassName(), stage, percent, redraw, emptyRect ? msg : "(rect)"});
  };
}

std::vector<std::string> GifEvents::WarningLines() const {
  std::vector<std::string> lines;
  for (const auto& w : Warnings) {
    lines.push_back(w.Sender + ": " + w.Message);
    if (w.Severity != GIFSeverityWarning)
      lines.back() += " (severity " + std::to_string(w.Severity) + ")";
  }
  return lines;
}

}  // namespace qv::test
