/*
 * Maps file extensions to picture classes through one ordered list shared by the whole process.
 * Lookups run from the back, so a later registration wins over an earlier one for the same
 * extension. Ending the platform formats takes their entries out, and starting them again rebuilds
 * the list with them in front, which keeps that precedence.
 */
#include "picture/registry.h"

#include <algorithm>

#include "picture/bitmap.h"
#include "picture/icon.h"
#include "picture/metafile.h"
#include "platform/ascii.h"

namespace qv {
namespace {

// The platform's own formats, in the order the list starts with.
void AddPlatformFormats(TFileFormatsList& list) {
  list.Add("wmf", "Metadateien", TMetafile::Class);
  list.Add("emf", "Erweiterte Metadateien", TMetafile::Class);
  list.Add("ico", "Symbole", TIcon::Class);
  list.Add("bmp", "Bitmaps", TBitmap::Class);
}

bool HasPlatformFormats(const TFileFormatsList& list) {
  return std::any_of(list.Entries().begin(), list.Entries().end(), [](const TFileFormat& f) {
    return f.GraphicClass == &TMetafile::Class || f.GraphicClass == &TIcon::Class ||
           f.GraphicClass == &TBitmap::Class;
  });
}

}  // namespace

void TFileFormatsList::Add(std::string_view extension, std::string_view description,
                           const TGraphicClass& cls) {
  // Only the address of cls is stored, so the class object must outlive the list.
  entries_.push_back(TFileFormat{AsciiLowered(extension), std::string(description), &cls});
}

void TFileFormatsList::Remove(const TGraphicClass& cls) {
  std::erase_if(entries_, [&](const TFileFormat& f) { return f.GraphicClass == &cls; });
}

// The result points into the vector: a later Add, Remove or restart can leave it dangling.
const TFileFormat* TFileFormatsList::FindExt(std::string_view extension) const {
  const std::string wanted = AsciiLowered(extension);
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->Extension == wanted) return &*it;
  }
  return nullptr;
}

TFileFormatsList& FileFormats() {
  static TFileFormatsList list = [] {
    TFileFormatsList l;
    AddPlatformFormats(l);
    return l;
  }();
  return list;
}

void StartPlatformFormats() {
  TFileFormatsList& list = FileFormats();
  // The first start finds the list already filled; without this test the four formats would be
  // entered twice.
  if (HasPlatformFormats(list)) return;
  // Started again after an end: the platform's formats go back to the front of the list.
  TFileFormatsList fresh;
  AddPlatformFormats(fresh);
  for (const TFileFormat& f : list.Entries())
    fresh.Add(f.Extension, f.Description, *f.GraphicClass);
  // With one remaining entry X the list becomes wmf, emf, ico, bmp, X.
  list = std::move(fresh);
}

void EndPlatformFormats() {
  TFileFormatsList& list = FileFormats();
  list.Remove(TMetafile::Class);
  list.Remove(TIcon::Class);
  list.Remove(TBitmap::Class);
}

}  // namespace qv
