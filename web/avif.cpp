// AVIF as Chromium takes it: the primary item's size (its ispe), cropped by a clean aperture only
// when that aperture is valid and starts at the top-left corner (Chromium ignores other
// apertures), then turned by a quarter when irot says 90 or 270 degrees. Mirroring (imir) and the
// pixel aspect (pasp) keep the size. A file whose boxes before the item's properties end early
// shows nothing; truncated image data keeps the size. Every box in meta must also parse as the
// browser parses it (web/avif_meta.h), and the item stay within the decoder's limits of 32768
// pixels a side and 16384 x 16384 in all. The container is read here, not by the
// system's libavif: that version refuses files Chromium's shows (several ipma boxes, as in
// pictures with alpha from some encoders). An image sequence (major brand avis) is read by
// libavif where the build has it, which gives the size of its track; without it (the Windows
// build) the track's header gives the same size, and the pixels are not checked.
#if QUORVEL_WITH_LIBAVIF
#include <avif/avif.h>
#endif

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/shared_library.h"
#include "web/avif_meta.h"
#include "web/clean_aperture.h"
#include "web/formats.h"

namespace qv::web {
namespace {

#if QUORVEL_WITH_LIBAVIF
// libavif's decoder, loaded at the first sequence or decode (QUORVEL_LIBAVIF_SONAME, as the
// build found it): the page tool's start does not pay for the AV1 codecs it brings along.
struct TAvifFunctions {
  decltype(&avifDecoderCreate) DecoderCreate = nullptr;
  decltype(&avifDecoderDestroy) DecoderDestroy = nullptr;
  decltype(&avifDecoderSetIOMemory) DecoderSetIOMemory = nullptr;
  decltype(&avifDecoderParse) DecoderParse = nullptr;
  decltype(&avifDecoderNextImage) DecoderNextImage = nullptr;
  std::unique_ptr<sys::TSharedLibrary> Library;
};

// nullptr when the system has no such library.
const TAvifFunctions* Libavif() {
  static const std::unique_ptr<TAvifFunctions> loaded = [] {
    auto f = std::make_unique<TAvifFunctions>();
    f->Library = sys::TSharedLibrary::Open(QUORVEL_LIBAVIF_SONAME);
    if (!f->Library) return std::unique_ptr<TAvifFunctions>();
    const sys::TSharedLibrary& lib = *f->Library;
    const bool all = sys::Resolve(lib, "avifDecoderCreate", f->DecoderCreate) &&
                     sys::Resolve(lib, "avifDecoderDestroy", f->DecoderDestroy) &&
                     sys::Resolve(lib, "avifDecoderSetIOMemory", f->DecoderSetIOMemory) &&
                     sys::Resolve(lib, "avifDecoderParse", f->DecoderParse) &&
                     sys::Resolve(lib, "avifDecoderNextImage", f->DecoderNextImage);
    return all ? std::move(f) : std::unique_ptr<TAvifFunctions>();
  }();
  return loaded.get();
}

struct TAvifDecoderFree {
  void operator()(avifDecoder* decoder) const { Libavif()->DecoderDestroy(decoder); }
};
using TAvifDecoder = std::unique_ptr<avifDecoder, TAvifDecoderFree>;

// Sets the decoder up for the file, without strictness beyond the browser's. (The library keeps its
// own pixel limit of 16384 x 16384, which it does not let a caller raise to the browser's 2^29 - 1;
// an AVIF between the two is refused here and shown by Chromium.)
avifResult Parse(avifDecoder* decoder, TBytes file) {
  decoder->strictFlags = AVIF_STRICT_DISABLED;
  decoder->ignoreExif = AVIF_TRUE;
  decoder->ignoreXMP = AVIF_TRUE;
  const avifResult set = Libavif()->DecoderSetIOMemory(decoder, file.data(), file.size());
  return set != AVIF_RESULT_OK ? set : Libavif()->DecoderParse(decoder);
}
#endif

uint32_t Be32Or0(TBytes bytes, size_t at) {
  return bytes.size() >= at + 4 ? Be32(bytes.data() + at) : 0;
}

// A box of an ISO base media file: its type and its payload (after the size, type and, for a full
// box, version and flags).
struct TBox {
  uint32_t Type = 0;
  TBytes Payload;
};

constexpr uint32_t FourCc(const char (&name)[5]) {
  return (uint32_t{static_cast<uint8_t>(name[0])} << 24) |
         (uint32_t{static_cast<uint8_t>(name[1])} << 16) |
         (uint32_t{static_cast<uint8_t>(name[2])} << 8) | uint32_t{static_cast<uint8_t>(name[3])};
}

// Reads the boxes of a payload one by one; stops at the end, or for good at a box that does not
// fit (Ok() then says false).
class TBoxReader {
 public:
  explicit TBoxReader(TBytes bytes) : bytes_(bytes) {}
  bool Next(TBox& box) {
    if (at_ == bytes_.size() || !ok_) return false;
    const size_t left = bytes_.size() - at_;
    if (left < 8) return Fail();
    const uint8_t* p = bytes_.data() + at_;
    uint64_t size = Be32(p);
    size_t header = 8;
    if (size == 1) {
      if (left < 16) return Fail();
      size = (uint64_t{Be32(p + 8)} << 32) | Be32(p + 12);
      header = 16;
    } else if (size == 0) {
      size = left;  // to the end of the bytes
    }
    lastToTheEnd_ = size == left;
    if (size < header || size > left) return Fail();
    box.Type = Be32(p + 4);
    box.Payload = bytes_.subspan(at_ + header, static_cast<size_t>(size) - header);
    at_ += static_cast<size_t>(size);
    return true;
  }
  bool Ok() const { return ok_; }
  // Whether the last box taken ends where the bytes end.
  bool LastToTheEnd() const { return lastToTheEnd_; }

 private:
  bool Fail() {
    ok_ = false;
    return false;
  }
  TBytes bytes_;
  size_t at_ = 0;
  bool ok_ = true;
  bool lastToTheEnd_ = false;
};

#if QUORVEL_WITH_LIBAVIF
// An image sequence through libavif: the size of its first track.
TBrowserSize MeasureAvifSequence(TBytes file) {
  if (Libavif() == nullptr) {
    return Refused(TPictureFormat::Avif, TRefusal::AvifSequence,
                   "libavif (" QUORVEL_LIBAVIF_SONAME ") is not installed");
  }
  const TAvifDecoder avif(Libavif()->DecoderCreate());
  if (avif == nullptr) return Refused(TPictureFormat::Avif, TRefusal::NoMemory);
  const avifResult parsed = Parse(avif.get(), file);
  if (parsed != AVIF_RESULT_OK) {
    return Refused(TPictureFormat::Avif, TRefusal::AvifSequence,
                   "libavif result " + std::to_string(static_cast<int>(parsed)));
  }
  return RasterSize(TPictureFormat::Avif, avif->image->width, avif->image->height);
}
#else
// An image sequence by its first track's header (tkhd): the width and height there are 16.16
// fixed-point numbers, of which the whole part counts.
TBrowserSize MeasureAvifSequence(TBytes file) {
  TBoxReader top(file);
  TBox box;
  while (top.Next(box)) {
    if (box.Type != FourCc("moov")) continue;
    TBoxReader tracks(box.Payload);
    TBox trak;
    while (tracks.Next(trak)) {
      if (trak.Type != FourCc("trak")) continue;
      TBoxReader inner(trak.Payload);
      TBox tkhd;
      while (inner.Next(tkhd)) {
        if (tkhd.Type != FourCc("tkhd") || tkhd.Payload.empty()) continue;
        // Version 1 has 64-bit times and duration; then 52 bytes to the width.
        const size_t at = (tkhd.Payload[0] == 1 ? 36 : 24) + 52;
        if (tkhd.Payload.size() < at + 8) break;
        return RasterSize(TPictureFormat::Avif, Be32(tkhd.Payload.data() + at) >> 16,
                          Be32(tkhd.Payload.data() + at + 4) >> 16);
      }
      break;
    }
  }
  return Refused(TPictureFormat::Avif, TRefusal::AvifSequence, "no track header");
}
#endif

// What the size needs of the primary item's properties: the first of each kind counts.
struct TItemProperties {
  bool HasSize = false;
  uint32_t Width = 0, Height = 0;
  std::optional<int> Angle;  // irot, quarter turns anticlockwise
  std::optional<TCleanAperture> Aperture;
  bool HasCodecConfiguration = false;  // av1C
  TChroma Format = TChroma::Yuv444;
  unsigned CodecDepth = 8;               // av1C's bits a sample
  std::optional<TBytes> Pixi;            // the channels' depths
  unsigned NclxCount = 0, IccCount = 0;  // colr boxes of each kind
};

// The property boxes of ipco in order (their indices count from 1).
std::vector<TBox> PropertyBoxes(TBytes ipco, bool& ok) {
  std::vector<TBox> boxes;
  TBoxReader reader(ipco);
  TBox box;
  while (reader.Next(box)) boxes.push_back(box);
  ok = reader.Ok();
  return boxes;
}

// The first ispe's width and height, for the primary item's properties and every item's summary.
void TakeSize(const TBox& box, bool& hasSize, uint32_t& width, uint32_t& height) {
  const TBytes p = box.Payload;
  if (box.Type != FourCc("ispe") || p.size() < 12 || hasSize) return;
  hasSize = true;
  width = Be32(p.data() + 4);
  height = Be32(p.data() + 8);
}

void TakeProperty(const TBox& box, TItemProperties& item) {
  const TBytes p = box.Payload;
  if (box.Type == FourCc("colr") && p.size() >= 4) {
    const uint32_t kind = Be32(p.data());
    item.NclxCount += kind == FourCc("nclx");
    item.IccCount += kind == FourCc("rICC") || kind == FourCc("prof");
  }
  if (box.Type == FourCc("ispe")) {
    TakeSize(box, item.HasSize, item.Width, item.Height);
  } else if (box.Type == FourCc("irot") && p.size() >= 1 && !item.Angle) {
    item.Angle = p[0] & 3;
  } else if (box.Type == FourCc("clap") && p.size() >= 32 && !item.Aperture) {
    TCleanAperture& aperture = item.Aperture.emplace();
    uint32_t* fields[] = {&aperture.WidthN,   &aperture.WidthD,    &aperture.HeightN,
                          &aperture.HeightD,  &aperture.HorizOffN, &aperture.HorizOffD,
                          &aperture.VertOffN, &aperture.VertOffD};
    for (size_t i = 0; i < 8; ++i) *fields[i] = Be32(p.data() + 4 * i);
  } else if (box.Type == FourCc("pixi") && p.size() >= 5 && !item.Pixi) {
    item.Pixi = p.subspan(5, std::min<size_t>(p[4], p.size() - 5));
  } else if (box.Type == FourCc("av1C") && p.size() >= 3 && !item.HasCodecConfiguration) {
    item.HasCodecConfiguration = true;
    item.CodecDepth = (p[2] & 0x20) != 0 ? 12 : (p[2] & 0x40) != 0 ? 10 : 8;
    const bool monochrome = (p[2] & 0x10) != 0;
    const bool subX = (p[2] & 0x08) != 0, subY = (p[2] & 0x04) != 0;
    item.Format = monochrome     ? TChroma::Yuv400
                  : subX && subY ? TChroma::Yuv420
                  : subX         ? TChroma::Yuv422
                                 : TChroma::Yuv444;
  }
}

// Reads big-endian unsigned fields of 0 to 8 bytes; a read past the end sets ok to false.
class TFieldReader {
 public:
  explicit TFieldReader(TBytes bytes) : bytes_(bytes) {}
  uint64_t Read(size_t width) {
    if (bytes_.size() - at_ < width) {
      ok_ = false;
      at_ = bytes_.size();
      return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value = (value << 8) | bytes_[at_ + i];
    at_ += width;
    return value;
  }
  bool Ok() const { return ok_; }

 private:
  TBytes bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

struct TItemEntry {
  uint32_t Id = 0;
  uint32_t Type = 0;  // of iinf: av01, grid, ...
};

// The items iinf types, in order. Entries of infe versions 0 and 1 carry no type and do not
// count, as in Chromium.
std::vector<TItemEntry> ItemTypes(TBytes iinf, bool& ok) {
  std::vector<TItemEntry> items;
  TFieldReader header(iinf);
  const uint64_t version = header.Read(1);
  header.Read(3);
  header.Read(version == 0 ? 2 : 4);  // the entry count; the boxes that follow tell it again
  ok = header.Ok();
  if (!ok) return items;
  TBoxReader entries(iinf.subspan(version == 0 ? 6 : 8));
  TBox infe;
  while (entries.Next(infe)) {
    if (infe.Type != FourCc("infe")) continue;
    TFieldReader fields(infe.Payload);
    const uint64_t infeVersion = fields.Read(1);
    fields.Read(3);
    if (infeVersion < 2) continue;
    const uint64_t itemId = fields.Read(infeVersion == 2 ? 2 : 4);
    fields.Read(2);  // protection index
    const uint64_t itemType = fields.Read(4);
    if (!fields.Ok()) return ok = false, items;
    items.push_back({static_cast<uint32_t>(itemId), static_cast<uint32_t>(itemType)});
  }
  ok = entries.Ok();
  return items;
}

struct TExtent {
  uint32_t Id = 0;      // the item's
  unsigned Method = 0;  // construction: 0 bytes of the file, 1 bytes of idat
  uint64_t Offset = 0;  // the base offset included (wrapping as 64 bits do)
  uint64_t Length = 0;
};

// Calls extent(TExtent) for every extent of iloc in order, and entry(id) for every item entry
// before its extents; false when iloc is cut short or of field sizes the browser does not take.
template <typename TOnEntry, typename TOnExtent>
bool ForEachExtent(TBytes iloc, TOnEntry&& entry, TOnExtent&& extent) {
  TFieldReader r(iloc);
  const uint64_t version = r.Read(1);
  r.Read(3);
  const uint64_t sizes = r.Read(1), more = r.Read(1);
  const size_t offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4;
  const size_t indexSize = version == 1 || version == 2 ? (more & 15) : 0;
  const auto valid = [](size_t n) { return n == 0 || n == 4 || n == 8; };
  if (version > 2 || !valid(offsetSize) || !valid(lengthSize) || !valid(baseSize) ||
      !valid(indexSize)) {
    return false;
  }
  const uint64_t count = r.Read(version < 2 ? 2 : 4);
  for (uint64_t i = 0; i < count && r.Ok(); ++i) {
    const auto itemId = static_cast<uint32_t>(r.Read(version < 2 ? 2 : 4));
    const auto method = static_cast<unsigned>(version == 1 || version == 2 ? r.Read(2) & 15 : 0);
    r.Read(2);  // data reference index
    const uint64_t base = r.Read(baseSize);
    const uint64_t extents = r.Read(2);
    entry(itemId);
    for (uint64_t e = 0; e < extents && r.Ok(); ++e) {
      r.Read(indexSize);
      const uint64_t offset = r.Read(offsetSize);
      const uint64_t length = r.Read(lengthSize);
      if (r.Ok()) extent(TExtent{itemId, method, base + offset, length});
    }
  }
  return r.Ok();
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return a > ~b ? ~uint64_t{0} : a + b;
}

struct TItemData {
  uint32_t Id = 0;
  uint64_t Length = 0;  // of its extents together, saturating
};

// The items iloc gives bytes, with their lengths, in order.
std::vector<TItemData> ItemDataLengths(TBytes iloc, bool& ok) {
  std::vector<TItemData> items;
  ok = ForEachExtent(
      iloc,
      [&](uint32_t id) {
        items.push_back({id, 0});
      },
      [&](const TExtent& e) {
        items.back().Length = SaturatingAdd(items.back().Length, e.Length);
      });
  return items;
}

// Whether the item's first bytes lie in the file (or idat), as many as the browser reads when it
// looks for the sequence header there: a single extent is read from its start, several are read
// whole, in order, until they hold enough.
bool ItemPrefixPresent(TBytes iloc, uint32_t id, uint64_t wanted, uint64_t fileSize,
                       uint64_t idatSize) {
  std::vector<TExtent> extents;
  ForEachExtent(
      iloc, [](uint32_t) {},
      [&](const TExtent& e) {
        if (e.Id == id) extents.push_back(e);
      });
  const auto within = [&](const TExtent& e, uint64_t length) {
    const uint64_t end = e.Method == 1 ? idatSize : fileSize;
    return e.Offset <= end && length <= end - e.Offset;
  };
  uint64_t total = 0;
  for (const TExtent& e : extents) total = SaturatingAdd(total, e.Length);
  wanted = std::min(wanted, total);
  if (extents.size() == 1) return within(extents[0], wanted);
  uint64_t merged = 0;
  for (const TExtent& e : extents) {
    if (merged >= wanted) break;
    if (!within(e, e.Length)) return false;
    merged += e.Length;
  }
  return true;
}

TRefusal Malformed(std::optional<std::string>& fault, const char* what) {
  fault = what;
  return TRefusal::AvifBoxMalformed;
}

// Whether an auxC's payload of 4 bytes or more (version and flags, then its type up to a NUL)
// names an alpha plane.
bool NamesAlphaPlane(TBytes auxC) {
  const std::string_view rest(reinterpret_cast<const char*>(auxC.data() + 4), auxC.size() - 4);
  const std::string_view type = rest.substr(0, rest.find('\0'));
  return type == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha" ||
         type == "urn:mpeg:hevc:2015:auxid:1";
}

// What the associations give any item: its first ispe, whether its first auxC names alpha, and
// whether an essential property the browser does not know makes it skip the item. (Kept small:
// an ipma may list many items.)
struct TItemSummary {
  uint32_t Id = 0;
  bool HasSize = false;
  uint32_t Width = 0, Height = 0;
  bool HasAuxiliaryType = false, AuxiliaryAlpha = false;
  bool UnknownEssential = false;
};

struct TAuxiliaryLink {
  uint32_t Id = 0;  // the auxiliary item
  uint32_t For = 0;
};

// The auxl references of iref: which item each auxiliary item serves (its last one counts).
// Versions above 1 the browser does not read; an iref it cannot read the meta box's own check
// refuses, so the references here end where the bytes do.
std::vector<TAuxiliaryLink> AuxiliaryLinks(TBytes iref) {
  std::vector<TAuxiliaryLink> links;
  if (iref.size() < 4 || iref[0] > 1) return links;
  const size_t idBytes = iref[0] == 0 ? 2 : 4;
  TBoxReader reader(iref.subspan(4));
  TBox reference;
  while (reader.Next(reference)) {
    if (reference.Type != FourCc("auxl")) continue;
    TFieldReader r(reference.Payload);
    const uint64_t from = r.Read(idBytes), count = r.Read(2);
    for (uint64_t i = 0; i < count && r.Ok(); ++i) {
      const uint64_t to = r.Read(idBytes);
      if (r.Ok()) links.push_back({static_cast<uint32_t>(from), static_cast<uint32_t>(to)});
    }
  }
  return links;
}

// What the decoder reads of an item it decodes at most: 256 MiB (Chromium probe, 156).
constexpr uint64_t kMaxDecodedItemBytes = uint64_t{1} << 28;

// The browser's checks of an av01 item it decodes: its codec configuration there, pixi's depths
// those of av1C.
TRefusal CheckDecodedItem(const TItemProperties& item, std::optional<std::string>& fault) {
  if (!item.HasCodecConfiguration) return TRefusal::AvifNoCodecConfiguration;
  if (item.Pixi && std::any_of(item.Pixi->begin(), item.Pixi->end(),
                               [&](uint8_t depth) { return depth != item.CodecDepth; })) {
    return Malformed(fault, "pixi's depth is not av1C's");
  }
  return TRefusal::None;
}

// Lists of items by id, sorted.
constexpr auto ById = [](const auto& a, const auto& b) { return a.Id < b.Id; };
constexpr auto SameId = [](const auto& a, const auto& b) { return a.Id == b.Id; };
template <typename TItem>
const TItem* FindItem(const std::vector<TItem>& items, uint32_t id) {
  const auto found = std::lower_bound(items.begin(), items.end(), id,
                                      [](const TItem& item, uint32_t i) { return item.Id < i; });
  return found != items.end() && found->Id == id ? &*found : nullptr;
}
// Of several entries for one id in a list sorted stably by id, keeps the last.
template <typename TItem>
void KeepLastOfEachId(std::vector<TItem>& items) {
  items.erase(items.begin(), std::unique(items.rbegin(), items.rend(), SameId).base());
}

// Items the browser decodes or derives pictures from.
bool IsImageItem(uint32_t type) {
  for (const uint32_t image : {FourCc("av01"), FourCc("grid"), FourCc("iovl"), FourCc("iden"),
                               FourCc("tmap"), FourCc("sato")}) {
    if (type == image) return true;
  }
  return false;
}

// The AVIF decoder's own limits, before any crop or turn.
bool IsTooLarge(uint32_t width, uint32_t height) {
  return width > 32768 || height > 32768 || uint64_t{width} * height > uint64_t{16384} * 16384;
}

// Properties the browser wants essential: clean aperture, rotation, mirror, operating point and
// layer selection.
bool IsTransformative(uint32_t type) {
  return type == FourCc("clap") || type == FourCc("irot") || type == FourCc("imir") ||
         type == FourCc("a1op") || type == FourCc("lsel");
}

// The properties the browser reads; an essential one of another type makes it skip the item.
bool IsKnownProperty(uint32_t type) {
  for (const uint32_t known :
       {FourCc("ispe"), FourCc("pixi"), FourCc("alpi"), FourCc("av1C"), FourCc("colr"),
        FourCc("pasp"), FourCc("auxC"), FourCc("clap"), FourCc("irot"), FourCc("imir"),
        FourCc("a1op"), FourCc("lsel"), FourCc("a1lx"), FourCc("clli")}) {
    if (type == known) return true;
  }
  return false;
}

// The primary item's properties from the meta box, or the rule the box breaks. Chromium probe
// (156): meta of version 0 whose first box is an hdlr of the handler pict; hdlr, pitm, iloc,
// iinf and iprp at most once each, ipco at most once in iprp; the primary item typed av01 (or
// grid) by the last infe of version 2 or 3 for it, given bytes by iloc, sized by ispe, an av01
// item also configured by av1C (and of pixi's depth where it has one); every item's associations
// sound, every other image item sized too. What breaks the browser's rules without a rule of its
// own here is AvifBoxMalformed, said in fault.
TRefusal ReadPrimaryItem(TBytes meta, uint64_t fileSize, TItemProperties& item,
                         std::optional<std::string>& fault, bool& tookTheEnd) {
  if (meta.size() < 4) return TRefusal::AvifBoxEndsEarly;
  if (meta[0] != 0) return TRefusal::AvifMetaVersion;
  TBoxReader reader(meta.subspan(4));
  TBox box;
  std::optional<uint32_t> primary;
  std::optional<TBytes> ipco, iinf, iloc, iref, idat;
  std::vector<TBytes> associations;
  std::vector<uint32_t> seen;
  while (reader.Next(box)) {
    if (seen.empty() && (box.Type != FourCc("hdlr") || box.Payload.size() < 12 ||
                         Be32(box.Payload.data() + 8) != FourCc("pict"))) {
      return TRefusal::AvifNoPictureHandler;
    }
    for (const uint32_t unique :
         {FourCc("hdlr"), FourCc("pitm"), FourCc("iloc"), FourCc("iinf"), FourCc("iprp")}) {
      if (box.Type == unique && std::find(seen.begin(), seen.end(), unique) != seen.end()) {
        return TRefusal::AvifDuplicateBox;
      }
    }
    seen.push_back(box.Type);
    if (box.Type == FourCc("pitm") && box.Payload.size() >= 6) {
      primary = box.Payload[0] == 0 ? Be16(box.Payload.data() + 4) : Be32Or0(box.Payload, 4);
    } else if (box.Type == FourCc("iinf")) {
      iinf = box.Payload;
    } else if (box.Type == FourCc("iloc")) {
      iloc = box.Payload;
    } else if (box.Type == FourCc("iref") && !iref) {
      iref = box.Payload;
    } else if (box.Type == FourCc("idat") && !idat) {
      idat = box.Payload;
    } else if (box.Type == FourCc("iprp")) {
      TBoxReader inner(box.Payload);
      TBox child;
      while (inner.Next(child)) {
        if (child.Type == FourCc("ipco")) {
          if (ipco) return TRefusal::AvifDuplicateBox;
          ipco = child.Payload;
        }
        // Several ipma boxes are taken together (libavif 1 does; Chromium shows such files).
        if (child.Type == FourCc("ipma")) associations.push_back(child.Payload);
      }
      if (!inner.Ok()) return TRefusal::AvifBoxEndsEarly;
    }
  }
  if (!reader.Ok()) return TRefusal::AvifBoxEndsEarly;
  if (seen.empty()) return TRefusal::AvifNoPictureHandler;
  if (!primary) return TRefusal::AvifNoPrimaryItem;
  bool ok = true;
  std::vector<TItemEntry> types = iinf ? ItemTypes(*iinf, ok) : std::vector<TItemEntry>{};
  if (!ok) return TRefusal::AvifBoxEndsEarly;
  // Sorted by id, items are found by halving (a box may list many). Of several infe for one id
  // the last one types the item.
  std::stable_sort(types.begin(), types.end(), ById);
  KeepLastOfEachId(types);
  const auto typed = FindItem(types, *primary);
  const uint32_t type = typed ? typed->Type : 0;
  if (type != FourCc("av01") && type != FourCc("grid")) return TRefusal::AvifPrimaryItemType;
  std::vector<TItemData> data = iloc ? ItemDataLengths(*iloc, ok) : std::vector<TItemData>{};
  if (!ok) return TRefusal::AvifBoxEndsEarly;
  // An item's iloc entries add up (saturating: a length beyond any file is all the same).
  std::stable_sort(data.begin(), data.end(), ById);
  for (auto at = data.begin(); at != data.end(); ++at) {
    if (at != data.begin() && at[-1].Id == at->Id)
      at->Length = SaturatingAdd(at[-1].Length, at->Length);
  }
  KeepLastOfEachId(data);
  std::erase_if(data, [](const TItemData& d) { return d.Length == 0; });
  const auto hasData = [&](uint32_t id) { return FindItem(data, id) != nullptr; };
  if (!hasData(*primary)) return TRefusal::AvifNoItemData;
  if (!ipco) return TRefusal::AvifNoProperties;
  const std::vector<TBox> properties = PropertyBoxes(*ipco, ok);
  if (!ok) return TRefusal::AvifBoxEndsEarly;
  // Every item's associations, as the browser checks them: an index within ipco, index 0 not
  // essential, transformative and layer properties essential, a1lx not; one entry an item.
  // onItem(id) comes for each entry with associations, onProperty(id, box, essential) for each.
  const auto walkAssociations = [&](const auto& onItem, const auto& onProperty) {
    for (const TBytes ipma : associations) {
      if (ipma.size() < 8) return TRefusal::AvifBoxEndsEarly;
      const unsigned version = ipma[0];
      const bool wideIndex = (ipma[3] & 1) != 0;
      const uint32_t entries = Be32(ipma.data() + 4);
      size_t at = 8;
      for (uint32_t e = 0; e < entries; ++e) {
        const size_t idBytes = version < 1 ? 2 : 4;
        if (ipma.size() - at < idBytes + 1) return TRefusal::AvifBoxEndsEarly;
        const uint32_t id = version < 1 ? Be16(ipma.data() + at) : Be32(ipma.data() + at);
        const unsigned count = ipma[at + idBytes];
        at += idBytes + 1;
        const size_t entryBytes = wideIndex ? 2 : 1;
        if (ipma.size() - at < count * entryBytes) return TRefusal::AvifBoxEndsEarly;
        if (count > 0) onItem(id);
        for (unsigned a = 0; a < count; ++a, at += entryBytes) {
          const uint32_t raw = wideIndex ? Be16(ipma.data() + at) : ipma[at];
          const bool essential = (raw & (wideIndex ? 0x8000 : 0x80)) != 0;
          const uint32_t index = raw & (wideIndex ? 0x7FFF : 0x7F);
          if (index == 0) {
            if (essential) return Malformed(fault, "an essential property 0");
            continue;
          }
          if (index > properties.size()) return TRefusal::AvifMissingProperty;
          const TBox& property = properties[index - 1];
          if (essential && property.Type == FourCc("a1lx"))
            return Malformed(fault, "an essential a1lx");
          if (!essential && IsTransformative(property.Type))
            return Malformed(fault, "a transformative property not essential");
          onProperty(id, property, essential);
        }
      }
    }
    return TRefusal::None;
  };
  // The properties of one item.
  const auto propertiesOf = [&](uint32_t id, TItemProperties& into) {
    walkAssociations([](uint32_t) {},
                     [&](uint32_t of, const TBox& property, bool) {
                       if (of == id) TakeProperty(property, into);
                     });
  };
  std::vector<TItemSummary> items;
  const TRefusal associationRule = walkAssociations(
      [&](uint32_t id) { items.push_back({.Id = id}); },
      [&](uint32_t id, const TBox& property, bool essential) {
        TItemSummary& summary = items.back();
        if (essential && !IsKnownProperty(property.Type)) summary.UnknownEssential = true;
        const TBytes p = property.Payload;
        TakeSize(property, summary.HasSize, summary.Width, summary.Height);
        if (property.Type == FourCc("auxC") && p.size() >= 4 && !summary.HasAuxiliaryType) {
          summary.HasAuxiliaryType = true;
          summary.AuxiliaryAlpha = NamesAlphaPlane(p);
        }
        if (id == *primary) TakeProperty(property, item);
      });
  if (associationRule != TRefusal::None) return associationRule;
  std::sort(items.begin(), items.end(), ById);
  if (std::adjacent_find(items.begin(), items.end(), SameId) != items.end())
    return Malformed(fault, "two ipma entries for one item");
  const TItemSummary* primarySummary = FindItem(items, *primary);
  if (!item.HasSize) return TRefusal::AvifNoSize;
  if (IsTooLarge(item.Width, item.Height)) return TRefusal::AvifTooLarge;
  if (type == FourCc("av01")) {
    if (const TRefusal rule = CheckDecodedItem(item, fault); rule != TRefusal::None) return rule;
  }
  if (FindItem(data, *primary)->Length > kMaxDecodedItemBytes)
    return Malformed(fault, "the primary item's data over 256 MiB");
  if (item.NclxCount > 1) return Malformed(fault, "two nclx colr boxes");
  if (item.IccCount > 1) return Malformed(fault, "two ICC colr boxes");
  // Without nclx colours the browser takes them from the AV1 sequence header, which it looks for
  // in the item's first 64 bytes (further on only where the header does not parse there).
  if (type == FourCc("av01") && item.NclxCount == 0 &&
      !ItemPrefixPresent(*iloc, *primary, 64, fileSize, idat ? idat->size() : 0)) {
    tookTheEnd = true;  // on a file's beginning the bytes may yet come
    return Malformed(fault, "the primary item's first bytes outside the file");
  }
  // The browser skips an item with an essential property it does not know: the primary one too.
  if (primarySummary && primarySummary->UnknownEssential)
    return Malformed(fault, "an essential property the browser does not know");
  // Every other image item the browser does not skip (one with bytes, or an identity, and no
  // unknown essential property) needs an ispe of a size it would decode: the alpha plane's too.
  const auto skipped = [&](const TItemEntry& entry, const TItemSummary* summary) {
    return !IsImageItem(entry.Type) || (entry.Type != FourCc("iden") && !hasData(entry.Id)) ||
           (summary && summary->UnknownEssential);
  };
  for (const TItemEntry& entry : types) {
    const TItemSummary* summary = FindItem(items, entry.Id);
    if (skipped(entry, summary)) continue;
    if (!summary || !summary->HasSize) return Malformed(fault, "an image item without ispe");
    if (summary->Width == 0 || summary->Height == 0)
      return Malformed(fault, "an image item of width or height 0");
    if (IsTooLarge(summary->Width, summary->Height)) return TRefusal::AvifTooLarge;
  }
  // The primary av01 item's alpha plane, which the browser decodes with it: the first kept item
  // (by id) that iref makes auxiliary to it and whose auxC names alpha.
  if (type != FourCc("av01") || !iref) return TRefusal::None;
  std::vector<TAuxiliaryLink> links = AuxiliaryLinks(*iref);
  std::stable_sort(links.begin(), links.end(), ById);
  KeepLastOfEachId(links);
  for (const TItemEntry& entry : types) {
    const TItemSummary* summary = FindItem(items, entry.Id);
    const TAuxiliaryLink* link = FindItem(links, entry.Id);
    if (skipped(entry, summary) || !link || link->For != *primary || !summary ||
        !summary->AuxiliaryAlpha) {
      continue;
    }
    if (entry.Type == FourCc("av01")) {
      TItemProperties alpha;
      propertiesOf(entry.Id, alpha);
      if (const TRefusal rule = CheckDecodedItem(alpha, fault); rule != TRefusal::None) {
        return rule;
      }
    }
    // An identity item may have no bytes of its own.
    const TItemData* bytes = FindItem(data, entry.Id);
    if (bytes && bytes->Length > kMaxDecodedItemBytes)
      return Malformed(fault, "the alpha item's data over 256 MiB");
    break;
  }
  return TRefusal::None;
}

}  // namespace

TBrowserSize MeasureAvif(TBytes file) {
  // An image sequence (major brand avis) shows its track, which libavif reads.
  if (file.size() >= 12 && Be32(file.data() + 8) == FourCc("avis"))
    return MeasureAvifSequence(file);
  TBoxReader reader(file);
  TBox box;
  TRefusal rule = TRefusal::AvifNoMeta;
  bool tookTheEnd = false;
  std::optional<std::string> fault;
  TItemProperties item;
  while (reader.Next(box)) {
    if (box.Type == FourCc("meta")) {
      rule = ReadPrimaryItem(box.Payload, file.size(), item, fault, tookTheEnd);
      // The browser parses every box of meta, those the size does not need too.
      if (rule == TRefusal::None && (fault = AvifMetaFault(box.Payload)))
        rule = TRefusal::AvifBoxMalformed;
      break;
    }
  }
  if (rule == TRefusal::AvifNoMeta && !reader.Ok()) rule = TRefusal::AvifBoxEndsEarly;
  // Verdicts that took the end of the bytes for the file's: no meta box before it, a meta box
  // that reaches it (as one of size 0 does), or the item's first bytes past it. On the beginning
  // of a file they may not stand.
  const bool toTheEnd = rule == TRefusal::AvifNoMeta || reader.LastToTheEnd() || tookTheEnd;
  if (rule != TRefusal::None) {
    TBrowserSize refused = Refused(TPictureFormat::Avif, rule, fault.value_or(""));
    refused.ReadToTheEnd = toTheEnd;
    return refused;
  }
  uint64_t width = item.Width, height = item.Height;
  if (item.Aperture) {
    const std::optional<TCropRect> crop =
        CleanApertureCrop(*item.Aperture, item.Width, item.Height, item.Format);
    if (crop && crop->X == 0 && crop->Y == 0) {
      width = crop->Width;
      height = crop->Height;
    }
  }
  if (item.Angle.value_or(0) % 2 == 1) std::swap(width, height);
  TBrowserSize shown = RasterSize(TPictureFormat::Avif, width, height);
  shown.ReadToTheEnd = toTheEnd;
  return shown;
}

TDecodeResult DecodeAvif(TBytes file) {
#if QUORVEL_WITH_LIBAVIF
  // Without libavif on the system the pixels are not checked, which is said.
  if (Libavif() == nullptr) return DecodeFailed(TDecodeProblem::NotChecked);
  const TAvifDecoder avif(Libavif()->DecoderCreate());
  if (avif == nullptr) return DecodeFailed(TDecodeProblem::NoMemory);
  avifResult result = Parse(avif.get(), file);
  if (result == AVIF_RESULT_BMFF_PARSE_FAILED) {
    // The container that our reader took and this libavif does not (see above): the pixels are
    // not checked, which is said rather than taken for damage.
    return DecodeFailed(TDecodeProblem::NotChecked);
  }
  if (result == AVIF_RESULT_OK) result = Libavif()->DecoderNextImage(avif.get());
  if (result == AVIF_RESULT_OK) return {};
  if (result == AVIF_RESULT_TRUNCATED_DATA) return DecodeFailed(TDecodeProblem::EndsEarly);
  return DecodeFailed(TDecodeProblem::Damaged,
                      "libavif result " + std::to_string(static_cast<int>(result)));
#else
  // No AV1 decoder in this build: the pixels are not checked, which is said.
  static_cast<void>(file);
  return DecodeFailed(TDecodeProblem::NotChecked);
#endif
}

}  // namespace qv::web
