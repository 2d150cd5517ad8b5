#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "picture/graphic.h"

namespace qv {

struct TFileFormat {
  std::string Extension;  // lower-cased
  std::string Description;
  const TGraphicClass* GraphicClass;
};

// The process-wide format registry. Created on first use holding the platform's own formats
// ("wmf", "emf", "ico", "bmp"); picture modules append theirs at unit start.
class TFileFormatsList {
 public:
  void Add(std::string_view extension, std::string_view description, const TGraphicClass& cls);
  // Removes every entry of the class.
  void Remove(const TGraphicClass& cls);
  // Searches from the last entry to the first for the lower-cased extension; nullptr when none.
  const TFileFormat* FindExt(std::string_view extension) const;
  const std::vector<TFileFormat>& Entries() const { return entries_; }

 private:
  std::vector<TFileFormat> entries_;
};

TFileFormatsList& FileFormats();

inline void RegisterFileFormat(std::string_view extension, std::string_view description,
                               const TGraphicClass& cls) {
  FileFormats().Add(extension, description, cls);
}
// The platform's own formats as a start-up module: Start puts them back at the front of the list
// when an earlier End removed them; End removes them.
void StartPlatformFormats();
void EndPlatformFormats();

inline void UnregisterGraphicClass(const TGraphicClass& cls) {
  FileFormats().Remove(cls);
}

}  // namespace qv
