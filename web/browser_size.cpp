#include "web/browser_size.h"

#include <algorithm>
#include <memory>

#include "platform/ascii.h"
#include "platform/system.h"
#include "web/formats.h"
#include "web/sniff.h"

namespace qv::web {
namespace {

// Each raster format's reader and, but for ICO/CUR (measured from their directory), its decoder.
struct TRasterReader {
  TRasterFormat Format;
  TBrowserSize (*Measure)(TBytes);
  TDecodeResult (*Decode)(TBytes);
};

constexpr TRasterReader kRasterReaders[] = {
    {TRasterFormat::Png, MeasurePng, DecodePng},    {TRasterFormat::Gif, MeasureGif, DecodeGif},
    {TRasterFormat::Jpeg, MeasureJpeg, DecodeJpeg}, {TRasterFormat::Webp, MeasureWebp, DecodeWebp},
    {TRasterFormat::Avif, MeasureAvif, DecodeAvif}, {TRasterFormat::Bmp, MeasureBmp, DecodeBmp},
    {TRasterFormat::Ico, MeasureIco, nullptr},
};

const TRasterReader& ReaderOf(TRasterFormat format) {
  for (const TRasterReader& reader : kRasterReaders) {
    if (reader.Format == format) return reader;
  }
  return kRasterReaders[0];  // not reached: every sniffed format has a reader
}

// Whether the bytes begin, after white space and a byte-order mark, like an XML document.
bool LooksLikeMarkup(TBytes bytes) {
  size_t at = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  while (at < bytes.size() &&
         (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n')) {
    ++at;
  }
  return at < bytes.size() && bytes[at] == '<';
}

// A file that failed a read or a look: no file at all (a folder, a pipe, a device), or unreadable.
TBrowserSize RefusedForError(int error) {
  return Refused(TPictureFormat::Unknown,
                 error == sys::kNotAFileError ? TRefusal::CannotOpen : TRefusal::CannotRead);
}

// This thread's buffer for a file's beginning, at least `capacity` bytes, kept from file to file:
// a sizes run reads thousands of files, and a 64 KiB block taken from the heap and given back for
// each one costs more than its measuring (the heap consolidates its free blocks on every return).
uint8_t* ThreadPrefixBuffer(size_t capacity) {
  thread_local std::unique_ptr<uint8_t[]> buffer;
  thread_local size_t size = 0;
  if (size < capacity) {
    buffer = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    size = capacity;
  }
  return buffer.get();
}

}  // namespace

// Chromium probe (156): these types choose the source; image/x-ms-bmp, image/heic, image/tiff,
// image/jfif, image/ico, image/cur, image/xbm, image/* and other types skip it.
bool BrowserShowsType(std::string_view type) {
  const std::string mime = AsciiLowered(AsciiTrimmed(type.substr(0, type.find(';'))));
  static constexpr std::string_view kShown[] = {"",
                                                "image/png",
                                                "image/x-png",
                                                "image/apng",
                                                "image/jpeg",
                                                "image/jpg",
                                                "image/pjpeg",
                                                "image/gif",
                                                "image/webp",
                                                "image/avif",
                                                "image/jxl",
                                                "image/svg+xml",
                                                "image/bmp",
                                                "image/x-icon",
                                                "image/vnd.microsoft.icon",
                                                "image/x-xbitmap"};
  return std::find(std::begin(kShown), std::end(kShown), mime) != std::end(kShown);
}

TDeclaredType DeclaredTypeOfName(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) {
    return TDeclaredType::Other;
  }
  const std::string_view extension = name.substr(dot + 1);
  return EqualsIgnoringAsciiCase(extension, "svg") || EqualsIgnoringAsciiCase(extension, "svgz")
             ? TDeclaredType::Svg
             : TDeclaredType::Other;
}

TBrowserSize MeasureForBrowser(TBytes bytes, TDeclaredType type, TDepth depth) {
  // The type decides SVG: a PNG called .svg goes to the SVG parser and fails there, and an SVG
  // document called .png is sniffed as a raster picture and matches none.
  if (type == TDeclaredType::Svg) {
    TBrowserSize size = MeasureSvg(bytes);
    if (depth == TDepth::Decode && size.Shown()) size.Decoded = true;  // parsed whole already
    return size;
  }
  const TRasterFormat format = SniffRaster(bytes);
  if (format == TRasterFormat::None) {
    const TPictureFormat unshown = UnshownFormat(bytes);
    if (unshown == TPictureFormat::Unknown && LooksLikeMarkup(bytes)) {
      return Refused(TPictureFormat::Svg, TRefusal::MarkupWithoutSvgType);
    }
    if (bytes.size() < 14) return Refused(unshown, TRefusal::TooShort);
    return Refused(unshown, TRefusal::UnshownFormat);
  }
  const TRasterReader& reader = ReaderOf(format);
  TBrowserSize size = reader.Measure(bytes);
  if (depth == TDepth::Decode && size.Shown()) {
    if (reader.Decode != nullptr) size.Decode = reader.Decode(bytes);
    size.Decoded = true;
  }
  return size;
}

TBrowserSize MeasureFileForBrowser(const std::string& path, TDepth depth,
                                   const TReadLimits& limits) {
  // Open, one read, close: a file's kind and size are asked only when its beginning does not
  // settle its size (a folder fails at the read; a short read is the whole file).
  sys::TFileId id = sys::kNoFile;
  if (sys::OpenAsIs(path, id) != 0) return Refused(TPictureFormat::Unknown, TRefusal::CannotOpen);
  const sys::TOwnedFile file(id);
  const TDeclaredType type = DeclaredTypeOfName(path);
  // Bytes are read as needed, without zeroing them first, into the thread's buffer, or into one
  // of the file's own size when the beginning does not do.
  const size_t capacity = std::max<size_t>(limits.PrefixBytes, 1);
  uint8_t* bytes = ThreadPrefixBuffer(capacity);
  std::unique_ptr<uint8_t[]> wholeFile;
  size_t have = 0;
  int error = 0;
  // Reads until wanted bytes are there or the file ends; false on a read error.
  const auto readUpTo = [&](size_t wanted) {
    while (have < wanted) {
      const int64_t got =
          sys::ReadSome(file.get(), bytes + have, static_cast<int64_t>(wanted - have), error);
      if (got < 0) return false;
      if (got == 0) break;
      have += static_cast<size_t>(got);
      if (have < wanted) break;  // a short read: the file's end
    }
    return true;
  };
  const auto measured = [&](TBrowserSize answer) {
    answer.BytesRead = have;
    return answer;
  };
  if (!readUpTo(limits.PrefixBytes)) return RefusedForError(error);
  const bool whole = have < limits.PrefixBytes;
  if (whole) {
    TBrowserSize answer = MeasureForBrowser({bytes, have}, type, depth);
    // Only a regular file is a picture: what ended short and shows nothing (a pipe, a device such
    // as /dev/null) is asked what it is, and a picture costs no more than its open and read.
    int64_t length = 0;
    if (!answer.Shown() && sys::RegularFileSize(file.get(), length) == sys::kNotAFileError) {
      return RefusedForError(sys::kNotAFileError);
    }
    return measured(std::move(answer));
  }
  // The header depth of most raster formats needs only the file's beginning: a reader's verdict
  // on it stands unless the bytes ended before the reader could give one. SVG is parsed whole;
  // WebP's demuxer checks its chunks against the file's length.
  if (depth == TDepth::Header && type != TDeclaredType::Svg) {
    const TRasterFormat format = SniffRaster({bytes, have});
    if (format != TRasterFormat::Webp && format != TRasterFormat::None) {
      TBrowserSize answer = MeasureForBrowser({bytes, have}, type, depth);
      if (VerdictOnPrefixStands(answer)) return measured(std::move(answer));
    }
  }
  int64_t length = 0;
  if (const int kind = sys::RegularFileSize(file.get(), length)) return RefusedForError(kind);
  if (length < 0 || static_cast<uint64_t>(length) > limits.MaxFileBytes) {
    return Refused(TPictureFormat::Unknown, TRefusal::FileTooLarge,
                   "above " + std::to_string(limits.MaxFileBytes) + " bytes");
  }
  const auto size = static_cast<size_t>(length);
  if (size > capacity) {
    wholeFile = std::make_unique_for_overwrite<uint8_t[]>(size);
    std::copy_n(bytes, have, wholeFile.get());
    bytes = wholeFile.get();
  }
  if (!readUpTo(size)) return RefusedForError(error);
  return measured(MeasureForBrowser({bytes, have}, type, depth));
}

}  // namespace qv::web
