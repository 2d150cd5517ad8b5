#pragma once

#include <cstdint>

#include "picture/errors.h"

namespace qv {

// Every error of the GIF reader: one fixed English message from the table below.
class GIFException : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
  const char* ClassName() const override { return "GIFException"; }
};

// The warning severity the GIF reader reports; no other value occurs.
using TGIFSeverity = uint8_t;
inline constexpr TGIFSeverity GIFSeverityWarning = 1;

// The GIF message table (texts used by the reading road and the picture service).
namespace gifmsg {
inline constexpr const char* PrematureEOF = "Premature end of data";
inline constexpr const char* BadSignature = "Invalid GIF signature";
inline constexpr const char* BadScreenColorCount =
    "Invalid number of colors specified in Screen Descriptor";
inline constexpr const char* BadImageColorCount =
    "Invalid number of colors specified in Image Descriptor";
inline constexpr const char* ImageExceedsScreen = "Image exceeds Logical Screen size";
inline constexpr const char* UnknownBlockType = "Unknown GIF block type";
inline constexpr const char* BadTrailer = "Invalid Image trailer";
inline constexpr const char* BitBufferUnderrun = "Decoder bit buffer under-run";
inline constexpr const char* CircularTableEntry = "Circular decoder table entry";
inline constexpr const char* UnknownExtension = "Unknown extension type";
inline constexpr const char* BadExtensionIntroducer = "Invalid extension introducer";
inline constexpr const char* ExtensionLabelMismatch =
    "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* BadAppBlockSize = "Unsupported Application Extension block size";
inline constexpr const char* BadGIFData = "Invalid GIF data";
inline constexpr const char* NoColorTable = "No global or local color table defined";
inline constexpr const char* GIFImageDescription = "GIF Image";
inline constexpr const char* Loading = "Loading...";
inline constexpr const char* ColorTableOverflow = "Color table overflow";
inline constexpr const char* BadColorIndex = "Invalid color index";
inline constexpr const char* EmptyColorTable = "Color table is empty";
}  // namespace gifmsg

[[noreturn]] void RaiseGIFError(const char* message);

}  // namespace qv
