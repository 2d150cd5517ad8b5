// The GIF reader on arbitrary bytes: a load from memory with a warning handler set, then a second
// load of the same bytes into the same picture, which must come out exactly as the first (nothing
// of an earlier content may survive a load). Every message must be one of the reader's own texts.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gif/frames.h"
#include "gif/header.h"
#include "gif/picture.h"

namespace {

const char* const kWarnings[] = {
    qv::gifmsg::PrematureEOF,  qv::gifmsg::ImageExceedsScreen, qv::gifmsg::UnknownBlockType,
    qv::gifmsg::BadTrailer,    qv::gifmsg::BitBufferUnderrun,  qv::gifmsg::BadExtensionIntroducer,
    qv::gifmsg::BadColorIndex,
};
const char* const kErrors[] = {
    qv::gifmsg::PrematureEOF,           qv::gifmsg::BadSignature,
    qv::gifmsg::BadScreenColorCount,    qv::gifmsg::BadImageColorCount,
    qv::gifmsg::CircularTableEntry,     qv::gifmsg::UnknownExtension,
    qv::gifmsg::BadExtensionIntroducer, qv::gifmsg::ExtensionLabelMismatch,
    qv::gifmsg::BadAppBlockSize,        qv::gifmsg::BadGIFData,
};

template <size_t N>
void RequireOneOf(const char* message, const char* const (&texts)[N]) {
  for (const char* t : texts)
    if (std::strcmp(message, t) == 0) return;
  std::abort();
}

// Everything a load leaves that a caller can see.
struct Outcome {
  std::string error;  // empty after a successful load
  std::vector<std::string> warnings;
  int width = 0, height = 0, frames = 0;
  int64_t position = 0, pixels = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome Load(qv::TGIFImage& gif, const uint8_t* data, size_t size) {
  Outcome out;
  gif.WarningHandler = [&out](qv::TObject&, qv::TGIFSeverity severity, const char* message) {
    if (severity != qv::GIFSeverityWarning) std::abort();
    RequireOneOf(message, kWarnings);
    out.warnings.emplace_back(message);
  };
  qv::TMemoryStream stream({data, size});
  try {
    gif.LoadFromStream(stream);
  } catch (const qv::GIFException& e) {
    RequireOneOf(e.what(), kErrors);
    out.error = e.what();
    if (stream.Position() != 0) std::abort();  // a failed load puts the stream back
  } catch (const qv::EOutOfMemory&) {
    out.error = "out of memory";  // the pixel or the model budget of one picture
    if (stream.Position() != 0) std::abort();
  }
  out.position = stream.Position();
  out.width = gif.Width();
  out.height = gif.Height();
  out.frames = gif.FrameList().ItemCount();
  for (int i = 0; i < out.frames; ++i) {
    const qv::TGIFSubImage& frame = gif.FrameList().FrameAt(i);
    const int64_t expected = int64_t{frame.ImageWidth()} * frame.ImageHeight();
    if (frame.PixelCount() != 0 && frame.PixelCount() != expected) std::abort();
    if ((frame.Pixels() == nullptr) != (frame.PixelCount() == 0)) std::abort();
    out.pixels += frame.PixelCount();
  }
  if (gif.PixelBytesInUse() != static_cast<uint64_t>(out.pixels)) std::abort();
  if (gif.ModelBytesInUse() > gif.ModelBudget()) std::abort();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::TGIFImage gif;
  const Outcome first = Load(gif, data, size);
  if (first.width < 0 || first.width > 65535 || first.height < 0 || first.height > 65535)
    std::abort();
  const Outcome second = Load(gif, data, size);
  if (!(first == second)) std::abort();
  // What the holder asks of an installed picture.
  gif.SetTransparent(false);
  if (gif.PaletteModified) {
    try {
      (void)gif.Palette();
    } catch (const qv::GIFException&) {
    }
  }
  // Emptied, the picture holds nothing of either budget: every charge was given back.
  gif.ResetContent();
  if (gif.PixelBytesInUse() != 0 || gif.ModelBytesInUse() != 0) std::abort();
  return 0;
}
