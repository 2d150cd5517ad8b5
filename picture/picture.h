#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "picture/graphic.h"
#include "platform/process.h"

namespace qv {

// The extension of a picture file name: the text after its last "." when no "\" or ":" (nor, with
// Posix paths, whose folders end in "/", a "/") follows that "."; otherwise the empty text.
std::string_view PictureFileExtension(TPathStyle style, std::string_view fileName);
// The same, by the rules of the system the program runs on.
inline std::string_view PictureFileExtension(std::string_view fileName) {
  return PictureFileExtension(SystemPathStyle(), fileName);
}

// Looks into one LoadFromFile from the inside: the inspection tool attaches its recorders to the
// new picture object and keeps it when the load fails; a run of the program needs none of this.
class TLoadObserver {
 public:
  virtual ~TLoadObserver() = default;
  // The picture object was built; the file is not open yet.
  virtual void Built(TGraphic&) {}
  // LoadFromStream returned or raised; the stream is as the load left it.
  virtual void StreamLoaded(TGraphic&, TStream&) {}
  // The load failed after the object was built: the object it would have freed.
  virtual void Failed(std::unique_ptr<TGraphic>) {}
};

// Holds at most one picture object and loads it from a file, choosing its class by extension.
class TPicture final : public TObject {
 public:
  const char* ClassName() const override { return "TPicture"; }

  // Raises EInvalidGraphic for an unregistered extension, EFOpenError when the file cannot be
  // opened, and whatever the picture's load raises; the picture held before then stays.
  void LoadFromFile(const std::string& fileName, TLoadObserver* observer = nullptr);
  TGraphic* Graphic() const { return graphic_.get(); }
  // Frees the installed picture object (if any) and notifies the holder.
  void Clear();

  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }

  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

 private:
  void Changed();

  std::unique_ptr<TGraphic> graphic_;
};

}  // namespace qv
