#include "picture/picture.h"

#include "picture/errors.h"
#include "picture/registry.h"
#include "platform/file_stream.h"
#include "platform/process.h"

namespace qv {

std::string_view PictureFileExtension(TPathStyle style, std::string_view fileName) {
  // On Windows "/" is an ordinary character of a name, elsewhere it ends a folder name.
  const size_t last = fileName.find_last_of(style == TPathStyle::Windows ? ".\\:" : ".\\/:");
  if (last == std::string_view::npos || fileName[last] != '.') return {};
  return fileName.substr(last + 1);
}

void TPicture::LoadFromFile(const std::string& fileName, TLoadObserver* observer) {
  const std::string_view extension = PictureFileExtension(fileName);
  const TFileFormat* format = FileFormats().FindExt(extension);
  if (format == nullptr) {
    throw EInvalidGraphic("Unbekannte Bilddateierweiterung (." + std::string(extension) + ")");
  }
  // Until it has loaded, the new object belongs to this function: an error frees it (or hands it
  // to the observer) and leaves the picture held before in place.
  std::unique_ptr<TGraphic> loaded = format->GraphicClass->Create();
  loaded->OnProgress = [this](TObject& sender, TProgressStage stage, uint8_t percent, bool redraw,
                              const TRect& rect, const std::string& msg) {
    if (OnProgress) OnProgress(sender, stage, percent, redraw, rect, msg);
  };
  if (observer != nullptr) observer->Built(*loaded);
  try {
    TFileStream stream(fileName);
    try {
      loaded->LoadFromStream(stream);
    } catch (...) {
      if (observer != nullptr) observer->StreamLoaded(*loaded, stream);
      throw;
    }
    if (observer != nullptr) observer->StreamLoaded(*loaded, stream);
  } catch (...) {
    if (observer != nullptr) observer->Failed(std::move(loaded));
    throw;
  }
  graphic_ = std::move(loaded);
  graphic_->OnChange = [this](TObject&) { Changed(); };
  Changed();
}

void TPicture::Clear() {
  graphic_.reset();
  Changed();
}

void TPicture::Changed() {
  if (OnChange) OnChange(*this);
}

}  // namespace qv
