#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/object.h"
#include "platform/palette.h"
#include "platform/stream.h"

namespace qv {

enum class TProgressStage : uint8_t { Starting = 0, Running = 1, Ending = 2 };

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

using TNotifyEvent = std::function<void(TObject& sender)>;
using TProgressEvent =
    std::function<void(TObject& sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                       const TRect& rect, const std::string& msg)>;

// Base of every picture object: built without arguments, filled by LoadFromStream, answering
// width, height, palette and transparency.
class TGraphic : public TObject {
 public:
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual int Width() = 0;
  virtual int Height() = 0;
  virtual bool Empty() = 0;
  virtual TPaletteHandle Palette() { return 0; }
  virtual void SetPalette(TPaletteHandle) {}

  bool Transparent() const { return transparent_; }
  // A value that differs from the stored flag is stored and a change notification sent.
  virtual void SetTransparent(bool value) {
    if (value == transparent_) return;
    transparent_ = value;
    Changed(*this);
  }

  bool PaletteModified = false;
  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

 protected:
  void Changed(TObject& sender) {
    if (OnChange) OnChange(sender);
  }
  void Progress(TObject& sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                const TRect& rect, const std::string& msg) {
    if (OnProgress) OnProgress(sender, stage, percentDone, redrawNow, rect, msg);
  }

 private:
  bool transparent_ = false;
};

// Base of the picture objects that read only a header and keep the size it gives (bitmaps,
// metafiles): empty until a load has set the size.
class TMeasuredGraphic : public TGraphic {
 public:
  int Width() override { return width_; }
  int Height() override { return height_; }
  bool Empty() override { return !loaded_; }

 protected:
  // A load that succeeded: the size found.
  void SetMeasuredSize(int width, int height) {
    width_ = width;
    height_ = height;
    loaded_ = true;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  bool loaded_ = false;
};

// A class reference: what the format registry keeps to build a picture object of a kind.
struct TGraphicClass {
  const char* Name;
  std::unique_ptr<TGraphic> (*Create)();
};

}  // namespace qv
