// AVIF as Chromium takes it: the primary item's size (its ispe), cropped by a clean aperture only
// when that aperture is valid and starts at the top-left corner (Chromium ignores other
// apertures), then turned by a quarter when irot says 90 or 270 degrees. Mirroring (imir) and the
// pixel aspect (pasp) keep the size. A file whose boxes before the item's properties end early
// shows nothing; truncated image data keeps the size. The container is read here, not by the
// system's libavif: that version refuses files Chromium's shows (several ipma boxes, as in
// pictures with alpha from some encoders). An image sequence (major brand avis) is read by
// libavif, which gives the size of its track.
#include <avif/avif.h>

#include <optional>
#include <utility>
#include <vector>

#include "platform/c_handle.h"
#include "web/formats.h"

namespace qv::web {
namespace {

using TAvifDecoder = TCHandle<avifDecoder, avifDecoderDestroy>;

// Sets the decoder up for the file, without strictness beyond the browser's. (The library keeps its
// own pixel limit of 16384 x 16384, which it does not let a caller raise to the browser's 2^29 - 1;
// an AVIF between the two is refused here and shown by Chromium.)
avifResult Parse(avifDecoder* decoder, TBytes file) {
  decoder->strictFlags = AVIF_STRICT_DISABLED;
  decoder->ignoreExif = AVIF_TRUE;
  decoder->ignoreXMP = AVIF_TRUE;
  const avifResult set = avifDecoderSetIOMemory(decoder, file.data(), file.size());
  return set != AVIF_RESULT_OK ? set : avifDecoderParse(decoder);
}

// An image sequence through libavif: the size of its first track.
TBrowserSize MeasureAvifSequence(TBytes file) {
  const TAvifDecoder avif(avifDecoderCreate());
  if (avif == nullptr) return Refused("avif", TRefusal::NoMemory, "no memory for the decoder");
  const avifResult parsed = Parse(avif.get(), file);
  if (parsed != AVIF_RESULT_OK) {
    return Refused("avif", TRefusal::AvifSequence,
                   std::string("the sequence does not parse: ") + avifResultToString(parsed));
  }
  return RasterSize("avif", avif->image->width, avif->image->height);
}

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
      size = left;
    }
    if (size < header || size > left) return Fail();
    box.Type = Be32(p + 4);
    box.Payload = bytes_.subspan(at_ + header, static_cast<size_t>(size) - header);
    at_ += static_cast<size_t>(size);
    return true;
  }
  bool Ok() const { return ok_; }

 private:
  bool Fail() {
    ok_ = false;
    return false;
  }
  TBytes bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

// What the size needs of the primary item's properties.
struct TItemProperties {
  bool HasSize = false;
  uint32_t Width = 0, Height = 0;
  int Angle = 0;  // irot, quarter turns anticlockwise
  bool HasAperture = false;
  avifCleanApertureBox Aperture{};
  avifPixelFormat Format = AVIF_PIXEL_FORMAT_YUV444;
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

void TakeProperty(const TBox& box, TItemProperties& item) {
  const TBytes p = box.Payload;
  if (box.Type == FourCc("ispe") && p.size() >= 12) {
    item.HasSize = true;
    item.Width = Be32(p.data() + 4);
    item.Height = Be32(p.data() + 8);
  } else if (box.Type == FourCc("irot") && p.size() >= 1) {
    item.Angle = p[0] & 3;
  } else if (box.Type == FourCc("clap") && p.size() >= 32) {
    uint32_t* fields[] = {&item.Aperture.widthN,    &item.Aperture.widthD,
                          &item.Aperture.heightN,   &item.Aperture.heightD,
                          &item.Aperture.horizOffN, &item.Aperture.horizOffD,
                          &item.Aperture.vertOffN,  &item.Aperture.vertOffD};
    for (size_t i = 0; i < 8; ++i) *fields[i] = Be32(p.data() + 4 * i);
    item.HasAperture = true;
  } else if (box.Type == FourCc("av1C") && p.size() >= 3) {
    const bool monochrome = (p[2] & 0x10) != 0;
    const bool subX = (p[2] & 0x08) != 0, subY = (p[2] & 0x04) != 0;
    item.Format = monochrome     ? AVIF_PIXEL_FORMAT_YUV400
                  : subX && subY ? AVIF_PIXEL_FORMAT_YUV420
                  : subX         ? AVIF_PIXEL_FORMAT_YUV422
                                 : AVIF_PIXEL_FORMAT_YUV444;
  }
}

// The primary item's properties from the meta box; an error text when the box does not parse.
std::string ReadPrimaryItem(TBytes meta, TItemProperties& item) {
  if (meta.size() < 4) return "a meta box without its version";
  TBoxReader reader(meta.subspan(4));
  TBox box;
  std::optional<uint32_t> primary;
  TBytes ipco;
  std::vector<TBytes> associations;
  bool haveProperties = false;
  while (reader.Next(box)) {
    if (box.Type == FourCc("pitm") && box.Payload.size() >= 6) {
      primary = box.Payload[0] == 0 ? Be16(box.Payload.data() + 4) : Be32Or0(box.Payload, 4);
    } else if (box.Type == FourCc("iprp")) {
      TBoxReader inner(box.Payload);
      TBox child;
      while (inner.Next(child)) {
        if (child.Type == FourCc("ipco")) {
          ipco = child.Payload;
          haveProperties = true;
        }
        // Several ipma boxes are taken together (libavif 1 does; Chromium shows such files).
        if (child.Type == FourCc("ipma")) associations.push_back(child.Payload);
      }
      if (!inner.Ok()) return "the item properties end early";
    }
  }
  if (!reader.Ok()) return "the meta box ends early";
  if (!primary) return "no primary item";
  if (!haveProperties) return "no item properties";
  bool ok = true;
  const std::vector<TBox> properties = PropertyBoxes(ipco, ok);
  if (!ok) return "the property container ends early";
  for (const TBytes ipma : associations) {
    if (ipma.size() < 8) return "an ipma box too short";
    const unsigned version = ipma[0];
    const bool wideIndex = (ipma[3] & 1) != 0;
    const uint32_t entries = Be32(ipma.data() + 4);
    size_t at = 8;
    for (uint32_t e = 0; e < entries; ++e) {
      const size_t idBytes = version < 1 ? 2 : 4;
      if (ipma.size() - at < idBytes + 1) return "an ipma box ends early";
      const uint32_t id = version < 1 ? Be16(ipma.data() + at) : Be32(ipma.data() + at);
      const unsigned count = ipma[at + idBytes];
      at += idBytes + 1;
      const size_t entryBytes = wideIndex ? 2 : 1;
      if (ipma.size() - at < count * entryBytes) return "an ipma box ends early";
      for (unsigned a = 0; a < count; ++a, at += entryBytes) {
        const uint32_t index = wideIndex ? (Be16(ipma.data() + at) & 0x7FFF) : (ipma[at] & 0x7F);
        if (id != *primary || index == 0) continue;
        if (index > properties.size()) return "an association with a missing property";
        TakeProperty(properties[index - 1], item);
      }
    }
  }
  if (!item.HasSize) return "the primary item has no ispe";
  return {};
}

}  // namespace

TBrowserSize MeasureAvif(TBytes file) {
  // An image sequence (major brand avis) shows its track, which libavif reads.
  if (file.size() >= 12 && Be32(file.data() + 8) == FourCc("avis"))
    return MeasureAvifSequence(file);
  TBoxReader reader(file);
  TBox box;
  std::string error = "no meta box";
  TItemProperties item;
  while (reader.Next(box)) {
    if (box.Type == FourCc("meta")) {
      error = ReadPrimaryItem(box.Payload, item);
      break;
    }
  }
  if (!error.empty()) return Refused("avif", TRefusal::AvifContainer, error);
  uint64_t width = item.Width, height = item.Height;
  if (item.HasAperture) {
    avifCropRect crop{};
    avifDiagnostics diagnostics{};
    if (avifCropRectConvertCleanApertureBox(&crop, &item.Aperture, item.Width, item.Height,
                                            item.Format, &diagnostics) &&
        crop.x == 0 && crop.y == 0) {
      width = crop.width;
      height = crop.height;
    }
  }
  if (item.Angle % 2 == 1) std::swap(width, height);
  return RasterSize("avif", width, height);
}

TDecodeResult DecodeAvif(TBytes file) {
  const TAvifDecoder avif(avifDecoderCreate());
  if (avif == nullptr) return {TDecodeProblem::NoMemory, "no memory for the decoder"};
  avifResult result = Parse(avif.get(), file);
  if (result == AVIF_RESULT_BMFF_PARSE_FAILED) {
    // The container that our reader took and this libavif does not (see above): the pixels are
    // not checked, which is said rather than taken for damage.
    return {TDecodeProblem::NotChecked,
            "not decoded: the system's libavif cannot read this container"};
  }
  if (result == AVIF_RESULT_OK) result = avifDecoderNextImage(avif.get());
  if (result == AVIF_RESULT_OK) return {};
  return {
      result == AVIF_RESULT_TRUNCATED_DATA ? TDecodeProblem::EndsEarly : TDecodeProblem::Damaged,
      avifResultToString(result)};
}

}  // namespace qv::web
