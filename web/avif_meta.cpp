/*
 * Walks the boxes of an AVIF meta payload and returns a text for the first fault met, or nothing.
 * AvifMetaFault cuts out one box after another with ReadInnerBox, which checks the size, and
 * passes the payload to the reader for its type; iprp, iinf, iref and grpl hold further boxes that
 * are cut out the same way. A payload is read through a TBitStream of its own, so a bad count
 * cannot reach into the next box. Running off the end only sets a flag in the stream, so readers
 * test Ok() or call EndsEarly before they judge a value. Parsed values are checked and dropped,
 * and ids are not matched between boxes.
 */
#include "web/avif_meta.h"

#include <algorithm>
#include <string_view>

namespace qv::web {
namespace {

using TFault = std::optional<std::string>;

// Big-endian fields, bit by bit where a box packs them; a read past the end sets Ok() to false
// and reads 0.
class TBitStream {
 public:
  explicit TBitStream(TBytes bytes) : bytes_(bytes) {}

  // Up to 32 bits, the most significant first.
  uint32_t Bits(unsigned count) {
    uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
      if (at_ == bytes_.size()) {
        ok_ = false;
        // The bits gathered so far are dropped, so a field cut off by the end comes back as 0 and
        // not as a shortened number.
        return 0;
      }
      value = (value << 1) | ((uint32_t{bytes_[at_]} >> (7 - bit_)) & 1u);
      if (++bit_ == 8) {
        bit_ = 0;
        ++at_;
      }
    }
    return value;
  }
  // An unsigned integer of 0 to 8 bytes.
  uint64_t Bytes(size_t count) {
    uint64_t value = 0;
    if (bit_ == 0 && Left() >= count) {
      // On a byte boundary, the bytes as they stand.
      for (size_t i = 0; i < count; ++i) value = (value << 8) | bytes_[at_++];
      return value;
    }
    // Reached off a byte boundary or with too few bytes left. In the second case the remaining
    // bytes are used up and Bits sets the flag, so the result means nothing until Ok() is tested.
    for (size_t i = 0; i < count; ++i) value = (value << 8) | Bits(8);
    return value;
  }
  // Skip, CString and Take move by whole bytes and leave bit_ alone, so call them only on a byte
  // boundary, after bit fields that add up to full bytes.
  void Skip(size_t count) {
    if (Left() < count) {
      ok_ = false;
      // Going to the end makes Left() 0, which stops loops that run while bytes are left and makes
      // later reads fail too.
      at_ = bytes_.size();
      return;
    }
    at_ += count;
  }
  // A string up to its NUL, which must come.
  void CString() {
    const auto rest = bytes_.subspan(std::min(at_, bytes_.size()));
    const auto nul = std::find(rest.begin(), rest.end(), uint8_t{0});
    // An empty string still needs its NUL byte, so having nothing left is a failure as well.
    if (rest.empty() || nul == rest.end()) {
      ok_ = false;
      at_ = bytes_.size();
      return;
    }
    at_ += static_cast<size_t>(nul - rest.begin()) + 1;
  }
  TBytes Take(size_t count) {
    if (Left() < count) {
      ok_ = false;
      at_ = bytes_.size();
      return {};
    }
    const TBytes taken = bytes_.subspan(at_, count);
    at_ += count;
    return taken;
  }
  size_t Left() const { return bytes_.size() - at_; }
  bool Ok() const { return ok_; }

 private:
  TBytes bytes_;
  // Never goes past bytes_.size(), which keeps the subtraction in Left() from wrapping around.
  size_t at_ = 0;
  // Bits already used of the byte at at_, 0 to 7.
  unsigned bit_ = 0;
  // Once false it stays false, so one test after a run of reads covers them all.
  bool ok_ = true;
};

// Packs four characters as they stand in the file: "hdlr" becomes 0x68646C72. It is constexpr so
// that it can serve as a case label, and the array of 5 (four characters and the NUL) makes a name
// of another length fail to compile.
constexpr uint32_t Type(const char (&name)[5]) {
  return (uint32_t{static_cast<uint8_t>(name[0])} << 24) |
         (uint32_t{static_cast<uint8_t>(name[1])} << 16) |
         (uint32_t{static_cast<uint8_t>(name[2])} << 8) | uint32_t{static_cast<uint8_t>(name[3])};
}

std::string TypeName(uint32_t type) {
  std::string name;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((type >> shift) & 0xFF);
    // The type comes from the file and ends up in a message, so bytes outside printable ASCII are
    // shown as '?'.
    name += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return name;
}

struct TInnerBox {
  uint32_t Type = 0;
  TBytes Payload;
};

// A box inside another: its size above 0 and within what is left.
TFault ReadInnerBox(TBitStream& s, TInnerBox& box) {
  uint64_t size = s.Bytes(4);
  box.Type = static_cast<uint32_t>(s.Bytes(4));
  uint64_t header = 8;
  // Size 1 means that the real size follows the type as 8 bytes, which makes the header 16 bytes
  // long.
  if (size == 1) {
    size = s.Bytes(8);
    header = 16;
  }
  // A uuid box has a 16-byte extended type after its header, which counts towards the box's size.
  if (box.Type == Type("uuid")) {
    s.Skip(16);
    header += 16;
  }
  if (!s.Ok()) return "a box header that ends early";
  if (size == 0) return "a box of size 0 inside another";
  // The first test keeps the subtraction from wrapping. The header is already consumed, so Left()
  // is compared with the payload alone: size 24 with a header of 8 needs 16 more bytes.
  if (size < header || size - header > s.Left()) return TypeName(box.Type) + " does not fit";
  box.Payload = s.Take(static_cast<size_t>(size - header));
  return std::nullopt;
}

// A box's own reads: whatever ran past its end is its fault.
TFault EndsEarly(const TBitStream& s, const char* box) {
  if (s.Ok()) return std::nullopt;
  return std::string(box) + " ends early";
}

TFault Check(bool good, const char* fault) {
  if (good) return std::nullopt;
  return std::string(fault);
}

TFault ReadHdlr(TBytes payload) {
  TBitStream s(payload);
  const uint64_t version = s.Bytes(1);
  s.Bytes(3);
  const uint64_t preDefined = s.Bytes(4);
  s.Bytes(4);  // the handler, which the caller checks
  // The three reads may run in any order, but OR gives the same result and 12 bytes are consumed
  // either way.
  const uint64_t reserved = s.Bytes(4) | s.Bytes(4) | s.Bytes(4);
  s.CString();
  // Comes before the value checks, so that a box cut short is reported as such and not by the
  // values its missing fields seem to have.
  if (TFault f = EndsEarly(s, "hdlr")) return f;
  if (version != 0) return "hdlr of a version other than 0";
  if (preDefined != 0 || reserved != 0) return "hdlr with pre_defined or reserved bits set";
  return std::nullopt;
}

TFault ReadIloc(TBytes payload) {
  TBitStream s(payload);
  const uint64_t version = s.Bytes(1);
  s.Bytes(3);
  if (!s.Ok()) return "iloc ends early";
  if (version > 2) return "iloc of a version above 2";
  const uint32_t offsetSize = s.Bits(4), lengthSize = s.Bits(4), baseSize = s.Bits(4);
  // The four bits are read in every version, to finish the second byte. In version 0 they are
  // multiplied by 0, so they neither fail the size check nor add an index to the extents.
  const uint32_t indexSize = s.Bits(4) * (version == 1 || version == 2 ? 1 : 0);
  for (const uint32_t size : {offsetSize, lengthSize, baseSize, indexSize}) {
    if (size != 0 && size != 4 && size != 8) return "iloc with a field size other than 0, 4 or 8";
  }
  const uint64_t items = s.Bytes(version < 2 ? 2 : 4);
  // The count comes from the file. Testing Ok() ends the loop at the first read past the end,
  // however large the count is.
  for (uint64_t i = 0; i < items && s.Ok(); ++i) {
    const uint64_t id = s.Bytes(version < 2 ? 2 : 4);
    if (s.Ok() && id == 0) return "iloc with an item id 0";
    if (version == 1 || version == 2) {
      // 12 and 4 bits make two whole bytes, so the Skip below starts on a byte boundary.
      const uint32_t reserved = s.Bits(12), method = s.Bits(4);
      if (s.Ok() && reserved != 0) return "iloc with reserved bits set";
      if (s.Ok() && method > 1) return "iloc with a construction method other than 0 or 1";
    }
    s.Skip(2);  // data reference index
    s.Bytes(baseSize);
    const uint64_t extents = s.Bytes(2);
    for (uint64_t e = 0; e < extents && s.Ok(); ++e) {
      s.Skip(indexSize);
      s.Bytes(offsetSize);
      s.Bytes(lengthSize);
    }
  }
  return EndsEarly(s, "iloc");
}

TFault ReadPitm(TBytes payload) {
  TBitStream s(payload);
  const uint64_t version = s.Bytes(1);
  s.Bytes(3);
  // Only the id's presence matters here: its value is not checked, and neither is the version.
  s.Bytes(version == 0 ? 2 : 4);
  return EndsEarly(s, "pitm");
}

TFault ReadPixi(TBitStream& s) {
  const uint64_t version = s.Bytes(1);
  const uint64_t flags = s.Bytes(3);
  const uint64_t channels = s.Bytes(1);
  if (!s.Ok()) return "pixi ends early";
  if (version != 0) return "pixi of a version other than 0";
  if (channels == 0 || channels > 4) return "pixi with no channels or more than 4";
  uint64_t depth = 0;
  for (uint64_t c = 0; c < channels; ++c) {
    const uint64_t d = s.Bytes(1);
    // The first channel sets the depth and the others must equal it: 8, 8, 10 fails at the third.
    if (c == 0) depth = d;
    if (s.Ok() && d != depth) return "pixi with channels of different depths";
  }
  // Flag bit 0 announces a further record for each channel. Its fixed part is 3 + 1 + 2 + 1 + 1 =
  // 8 bits, and the subsampling adds 4 + 4, so CString finds the stream on a byte boundary.
  if ((flags & 1) != 0) {
    for (uint64_t c = 0; c < channels && s.Ok(); ++c) {
      s.Bits(3);  // channel_idc
      s.Bits(1);
      const uint32_t componentFormat = s.Bits(2);
      const bool subsampled = s.Bits(1) != 0, labelled = s.Bits(1) != 0;
      if (s.Ok() && componentFormat != 0) return "pixi with samples other than unsigned integers";
      if (subsampled) {
        const uint32_t type = s.Bits(4), location = s.Bits(4);
        // 4:4:4 and 4:2:2 take locations 0 to 4, 4:2:0 also 5.
        if (s.Ok() && (type > 2 || location > (type == 2 ? 5u : 4u)))
          return "pixi with a subsampling it does not know";
      }
      if (labelled) s.CString();
    }
  }
  if (TFault f = EndsEarly(s, "pixi")) return f;
  return Check(depth == 8 || depth == 10 || depth == 12 || depth == 16,
               "pixi with a depth other than 8, 10, 12 or 16");
}

TFault ReadAlpi(TBitStream& s) {
  const uint64_t version = s.Bytes(1);
  const uint64_t flags = s.Bytes(3);
  const uint64_t opaque = s.Bytes(2), transparent = s.Bytes(2);
  if (TFault f = EndsEarly(s, "alpi")) return f;
  if (version != 0) return "alpi of a version other than 0";
  // The low three flag bits may be 0 or 1 in value; 2, 3 and anything with the bit of value 4
  // fail. Higher flag bits are ignored.
  if ((flags & 3) > 1 || (flags & 4) != 0) return "alpi with a premultiplication it does not take";
  return Check(opaque == 255 || transparent == 0, "alpi with other opaque and transparent values");
}

TFault ReadAv1C(TBitStream& s) {
  // Both are met by a first byte of 0x81: marker bit 1, then version 1 in seven bits.
  const uint32_t marker = s.Bits(1), version = s.Bits(7);
  s.Bits(8);  // profile, level
  s.Bits(8);  // tier, depth, monochrome, subsampling, sample position
  const uint32_t reserved = s.Bits(3);
  const uint32_t delayPresent = s.Bits(1), delay = s.Bits(4);
  if (TFault f = EndsEarly(s, "av1C")) return f;
  if (marker != 1 || version != 1) return "av1C without marker 1 and version 1";
  // Without the present bit, the four delay bits count as reserved. A last byte of 0x15 passes
  // (present, delay 5), 0x05 does not.
  return Check(reserved == 0 && (delayPresent == 1 || delay == 0), "av1C with reserved bits set");
}

TFault ReadColr(TBitStream& s) {
  const uint64_t type = s.Bytes(4);
  if (!s.Ok()) return "colr ends early";
  if (type == Type("rICC") || type == Type("prof"))
    return Check(s.Left() > 0, "colr with an empty ICC profile");
  // Other colour types are accepted without a look at their content.
  if (type != Type("nclx")) return std::nullopt;
  s.Bytes(6);
  s.Bits(1);
  const uint32_t reserved = s.Bits(7);
  if (TFault f = EndsEarly(s, "colr")) return f;
  return Check(reserved == 0, "colr with reserved bits set");
}

// A property of ipco, parsed whether an item uses it or not.
TFault ReadProperty(const TInnerBox& box) {
  TBitStream s(box.Payload);
  switch (box.Type) {
    case Type("ispe"): {
      const uint64_t version = s.Bytes(1);
      // Steps over 3 bytes of flags and 8 of dimensions, which are not checked.
      s.Bytes(3 + 8);
      if (TFault f = EndsEarly(s, "ispe")) return f;
      return Check(version == 0, "ispe of a version other than 0");
    }
    case Type("pixi"):
      return ReadPixi(s);
    case Type("alpi"):
      return ReadAlpi(s);
    case Type("av1C"):
      return ReadAv1C(s);
    case Type("colr"):
      return ReadColr(s);
    case Type("pasp"):
      s.Bytes(8);
      return EndsEarly(s, "pasp");
    case Type("auxC"): {
      const uint64_t version = s.Bytes(1);
      s.Bytes(3);
      s.CString();
      if (TFault f = EndsEarly(s, "auxC")) return f;
      return Check(version == 0, "auxC of a version other than 0");
    }
    case Type("clap"):
      s.Skip(32);
      return EndsEarly(s, "clap");
    case Type("irot"): {
      const uint32_t reserved = s.Bits(6);
      s.Bits(2);
      if (TFault f = EndsEarly(s, "irot")) return f;
      return Check(reserved == 0, "irot with reserved bits set");
    }
    case Type("imir"): {
      const uint32_t reserved = s.Bits(7);
      s.Bits(1);
      if (TFault f = EndsEarly(s, "imir")) return f;
      return Check(reserved == 0, "imir with reserved bits set");
    }
    case Type("a1op"): {
      const uint64_t index = s.Bytes(1);
      if (TFault f = EndsEarly(s, "a1op")) return f;
      return Check(index <= 31, "a1op with an operating point above 31");
    }
    case Type("lsel"): {
      const uint64_t layer = s.Bytes(2);
      if (TFault f = EndsEarly(s, "lsel")) return f;
      return Check(layer < 4 || layer == 0xFFFF, "lsel with a layer other than 0 to 3");
    }
    case Type("a1lx"): {
      const uint32_t reserved = s.Bits(7);
      const bool large = s.Bits(1) != 0;
      // The lowest bit of the first byte doubles the width of what follows: 12 bytes instead of 6.
      s.Bytes(large ? 12 : 6);
      if (TFault f = EndsEarly(s, "a1lx")) return f;
      return Check(reserved == 0, "a1lx with reserved bits set");
    }
    case Type("clli"):
      s.Bytes(4);
      return EndsEarly(s, "clli");
    default:
      return std::nullopt;  // a property it does not know
  }
}

TFault ReadIpma(TBytes payload) {
  TBitStream s(payload);
  const uint64_t version = s.Bytes(1);
  const uint64_t flags = s.Bytes(3);
  const uint64_t entries = s.Bytes(4);
  uint64_t previous = 0;
  for (uint64_t e = 0; e < entries && s.Ok(); ++e) {
    const uint64_t id = s.Bytes(version < 1 ? 2 : 4);
    if (s.Ok() && id == 0) return "ipma with an item id 0";
    // Ids must rise strictly, so a repeated id fails too: 1, 3, 3 stops at the third entry. The
    // comparison starts afresh with each ipma box.
    if (s.Ok() && e > 0 && id <= previous) return "ipma with item ids out of order";
    previous = id;
    const uint64_t associations = s.Bytes(1);
    // Flag bit 0 widens an association from 8 to 16 bits. The property index in it is not compared
    // with the number of properties in ipco.
    for (uint64_t a = 0; a < associations && s.Ok(); ++a) s.Bits((flags & 1) != 0 ? 16 : 8);
  }
  return EndsEarly(s, "ipma");
}

TFault ReadIprp(TBytes payload) {
  TBitStream s(payload);
  TInnerBox box;
  if (TFault f = ReadInnerBox(s, box)) return f;
  if (box.Type != Type("ipco")) return "iprp whose first box is not ipco";
  // A stream over ipco's payload alone, while s already stands after ipco, ready for the ipma
  // boxes.
  TBitStream properties(box.Payload);
  while (properties.Left() > 0) {
    TInnerBox property;
    if (TFault f = ReadInnerBox(properties, property)) return f;
    if (TFault f = ReadProperty(property)) return f;
  }
  // There may be several ipma boxes, or none.
  while (s.Left() > 0) {
    if (TFault f = ReadInnerBox(s, box)) return f;
    if (box.Type != Type("ipma")) return "iprp with a box other than ipma after ipco";
    if (TFault f = ReadIpma(box.Payload)) return f;
  }
  return std::nullopt;
}

TFault ReadInfe(TBytes payload) {
  TBitStream s(payload);
  const uint64_t version = s.Bytes(1);
  s.Bytes(3);
  if (!s.Ok()) return "infe ends early";
  if (version != 2 && version != 3) return "infe of a version other than 2 or 3";
  const uint64_t id = s.Bytes(version == 2 ? 2 : 4);
  if (s.Ok() && id == 0) return "infe with an item id 0";
  s.Bytes(2);  // protection index
  const uint64_t type = s.Bytes(4);
  s.CString();                            // the item's name
  // Only a mime item must have this second string; for other types, whatever follows the name is
  // left unread.
  if (type == Type("mime")) s.CString();  // its content type
  return EndsEarly(s, "infe");
}

TFault ReadIinf(TBytes payload) {
  TBitStream s(payload);
  const uint64_t version = s.Bytes(1);
  s.Bytes(3);
  const uint64_t entries = s.Bytes(version == 0 ? 2 : 4);
  if (!s.Ok()) return "iinf ends early";
  // Needs no Ok() test: when the count promises more boxes than there are, ReadInnerBox returns a
  // fault. Bytes after the last counted box are ignored.
  for (uint64_t e = 0; e < entries; ++e) {
    TInnerBox infe;
    if (TFault f = ReadInnerBox(s, infe)) return f;
    if (infe.Type != Type("infe")) return "iinf with a box other than infe";
    if (TFault f = ReadInfe(infe.Payload)) return f;
  }
  return std::nullopt;
}

TFault ReadIref(TBytes payload) {
  TBitStream s(payload);
  const uint64_t version = s.Bytes(1);
  s.Bytes(3);
  if (!s.Ok()) return "iref ends early";
  if (version > 1) return std::nullopt;  // not read at all
  // The version of iref sets the width of the ids in all its references, on both the from and the
  // to side.
  const size_t idBytes = version == 0 ? 2 : 4;
  while (s.Left() > 0) {
    TInnerBox reference;
    if (TFault f = ReadInnerBox(s, reference)) return f;
    TBitStream r(reference.Payload);
    const uint64_t from = r.Bytes(idBytes);
    const uint64_t count = r.Bytes(2);
    if (r.Ok() && from == 0) return "iref from item id 0";
    for (uint64_t i = 0; i < count && r.Ok(); ++i) {
      // The read comes first and Ok() after it, so a 0 that only stands for missing bytes is
      // reported by EndsEarly below and not as an item id 0.
      if (r.Bytes(idBytes) == 0 && r.Ok()) return "iref to item id 0";
    }
    if (TFault f = EndsEarly(r, "iref")) return f;
  }
  return std::nullopt;
}

TFault ReadGrpl(TBytes payload) {
  TBitStream s(payload);
  while (s.Left() > 0) {
    TInnerBox group;
    if (TFault f = ReadInnerBox(s, group)) return f;
    TBitStream g(group.Payload);
    g.Bytes(4 + 4);  // version, flags, group id
    const uint64_t entities = g.Bytes(4);
    // The entity ids are only stepped over, to make sure that as many are there as the count says.
    for (uint64_t i = 0; i < entities && g.Ok(); ++i) g.Bytes(4);
    if (TFault f = EndsEarly(g, "grpl")) return f;
  }
  return std::nullopt;
}

}  // namespace

TFault AvifMetaFault(TBytes meta) {
  TBitStream s(meta);
  s.Bytes(4);  // version and flags, which the caller checks
  if (!s.Ok()) return "meta ends early";
  bool first = true;
  uint32_t seenOnce = 0;  // a bit for each box of kOnce met so far
  while (s.Left() > 0) {
    TInnerBox box;
    if (TFault f = ReadInnerBox(s, box)) return f;
    if (first && box.Type != Type("hdlr")) return "meta whose first box is not hdlr";
    first = false;
    static constexpr uint32_t kOnce[] = {Type("hdlr"), Type("iloc"), Type("pitm"), Type("iprp"),
                                         Type("iinf"), Type("iref"), Type("idat"), Type("grpl")};
    const auto* const once = std::find(std::begin(kOnce), std::end(kOnce), box.Type);
    if (once != std::end(kOnce)) {
      // The bit is the type's place in kOnce: iprp, at index 3, has bit 8. A type added to the
      // list gets its bit by itself, up to 32 types.
      const uint32_t bit = uint32_t{1} << (once - std::begin(kOnce));
      // Tested before the content is parsed, so a second box is refused even if it is well formed.
      // Types outside kOnce may repeat.
      if ((seenOnce & bit) != 0) return "a second " + TypeName(box.Type) + " in meta";
      seenOnce |= bit;
    }
    TFault fault;
    switch (box.Type) {
      case Type("hdlr"):
        fault = ReadHdlr(box.Payload);
        break;
      case Type("iloc"):
        fault = ReadIloc(box.Payload);
        break;
      case Type("pitm"):
        fault = ReadPitm(box.Payload);
        break;
      case Type("iprp"):
        fault = ReadIprp(box.Payload);
        break;
      case Type("iinf"):
        fault = ReadIinf(box.Payload);
        break;
      case Type("iref"):
        fault = ReadIref(box.Payload);
        break;
      case Type("idat"):
        fault = Check(!box.Payload.empty(), "an empty idat");
        break;
      case Type("grpl"):
        fault = ReadGrpl(box.Payload);
        break;
      // The content of other boxes is not read, but ReadInnerBox has already made sure that their
      // size fits.
      default:
        break;
    }
    if (fault) return fault;
  }
  return std::nullopt;
}

}  // namespace qv::web
