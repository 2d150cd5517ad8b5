/*
 * Defines the GIF extension kinds: how each is chosen, built and read. The label registry maps a
 * label to a class record with a factory and a refine function. For application extensions,
 * refining peeks at the identification and picks the record from a second registry, or the unknown
 * kind. The object built then reads its bytes in LoadFromStream, which for application extensions
 * ends in the LoadAppData of the kind. Graphic controls also keep state in their owner frame, so
 * that frame must outlive them.
 */
#include "gif/extension_types.h"

#include <cstring>

#include "gif/blocks.h"
#include "gif/frames.h"
#include "platform/process_wide.h"

namespace qv {
namespace {

// One factory per kind with a common signature, so that a class record can hold its address.
template <typename Kind>
std::unique_ptr<TGIFExtension> Build(TGIFSubImage& frame) {
  return std::make_unique<Kind>(frame);
}

// Copies exactly the size of the identification without a terminating zero, so text must have at
// least that many characters; "NETSCAPE2.0" has 11.
TGIFApplicationExtension::TIdentification IdentificationOf(const char* text) {
  TGIFApplicationExtension::TIdentification id{};
  std::memcpy(id.data(), text, id.size());
  return id;
}

TProcessWide<TAppExtensionRegistry>& AppRegistryHolder() {
  static TProcessWide<TAppExtensionRegistry> registry;
  return registry;
}

}  // namespace

template <typename Kind>
constexpr TGIFExtensionClass KindClass(
    const char* name, const TGIFExtensionClass* (*refine)(const TGIFExtensionClass&, TStream&)) {
  return TGIFExtensionClass{name, sizeof(Kind), &Build<Kind>, refine};
}

// The label alone settles these first three kinds, so refining returns the record itself; the
// application kinds need a look into the stream.
const TGIFExtensionClass TGIFGraphicControlExtension::Class =
    KindClass<TGIFGraphicControlExtension>("TGIFGraphicControlExtension", &RefineToSelf);
const TGIFExtensionClass TGIFTextExtension::Class =
    KindClass<TGIFTextExtension>("TGIFTextExtension", &RefineToSelf);
const TGIFExtensionClass TGIFCommentExtension::Class =
    KindClass<TGIFCommentExtension>("TGIFCommentExtension", &RefineToSelf);
const TGIFExtensionClass TGIFApplicationExtension::Class = KindClass<TGIFApplicationExtension>(
    "TGIFApplicationExtension", &TGIFApplicationExtension::RefineClass);
const TGIFExtensionClass TGIFUnknownAppExtension::Class = KindClass<TGIFUnknownAppExtension>(
    "TGIFUnknownAppExtension", &TGIFApplicationExtension::RefineClass);
const TGIFExtensionClass TGIFAppExtNSLoop::Class =
    KindClass<TGIFAppExtNSLoop>("TGIFAppExtNSLoop", &TGIFApplicationExtension::RefineClass);

// The label registry's four kinds, in the order the registry scans them backwards.
void RegisterExtensionKinds(TExtensionLabelRegistry& registry) {
  registry.RegisterLabel(TGIFTextExtension::Label, TGIFTextExtension::Class);
  registry.RegisterLabel(TGIFGraphicControlExtension::Label, TGIFGraphicControlExtension::Class);
  registry.RegisterLabel(TGIFCommentExtension::Label, TGIFCommentExtension::Class);
  registry.RegisterLabel(TGIFApplicationExtension::Label, TGIFApplicationExtension::Class);
}

void FreeExtensionRegistries() {
  FreeLabelRegistry();
  FreeAppExtensionRegistry();
}

// --- graphic control ---

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage& frame)
    : TGIFExtension(frame) {
  // The first graphic control of a frame stays the one it points to; a later one is still read but
  // not linked.
  if (frame.GraphicControl() == nullptr) frame.SetGraphicControl(this);
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  TGIFSubImage& frame = OwnerFrame();
  if (Transparent()) frame.SetIsTransparent(false);
  // Unlinks only itself, so destroying a second control leaves the frame's pointer to the first
  // intact.
  if (frame.GraphicControl() == this) frame.SetGraphicControl(nullptr);
}

void TGIFGraphicControlExtension::LoadFromStream(TStream& stream) {
  TGIFExtension::LoadFromStream(stream);
  // Size, packed byte, delay (two bytes), colour index and terminator in one read. 04 05 0A 00 03
  // 00 means disposal 1, transparent, delay 10 and index 3. A short read keeps what arrived and
  // warns instead of raising, and the frame is not marked transparent.
  uint8_t block[6];
  const int64_t got = stream.ReadFast(block, sizeof block);
  std::memcpy(controlBlock_.data(), block, static_cast<size_t>(got));
  if (got < static_cast<int64_t>(sizeof block)) {
    ReportWarning(GIFSeverityWarning, gifmsg::PrematureEOF);
    return;
  }
  if (Transparent()) OwnerFrame().SetIsTransparent(true);
}

void TGIFGraphicControlExtension::SetTransparent(bool value) {
  // The flag exists twice, in bit 0 here and in the frame, and both must change together.
  controlBlock_[1] =
      static_cast<uint8_t>(value ? controlBlock_[1] | 0x01 : controlBlock_[1] & ~0x01);
  OwnerFrame().SetIsTransparent(value);
}

void TGIFGraphicControlExtension::SetDisposal(uint8_t value) {
  // Disposal fills bits 2 to 4 (0x1C) and other bits stay: 0x05 set to disposal 2 becomes 0x01 |
  // 0x08 = 0x09. Values above 7 lose their upper bits.
  controlBlock_[1] = static_cast<uint8_t>((controlBlock_[1] & ~0x1C) | (value & 0x07) << 2);
}

void TGIFGraphicControlExtension::SetDelay(uint16_t value) {
  // Stored low byte first as in the file: 300 becomes 0x2C, 0x01.
  controlBlock_[2] = static_cast<uint8_t>(value);
  controlBlock_[3] = static_cast<uint8_t>(value >> 8);
}

void TGIFGraphicControlExtension::SetTransparentColorIndex(uint8_t value) {
  // With 4 colours, index 3 is kept and 4 becomes 0 with a warning. An empty colour map gives no
  // limit, so then any index is taken.
  const int count = OwnerFrame().ActiveColorMap().ColorCount();
  if (count > 0 && value >= count) {
    ReportWarning(GIFSeverityWarning, gifmsg::BadColorIndex);
    value = 0;
  }
  controlBlock_[4] = value;
}

// --- plain text and comment ---

TGIFTextExtension::TGIFTextExtension(TGIFSubImage& frame) : TGIFExtension(frame) {}

TGIFCommentExtension::TGIFCommentExtension(TGIFSubImage& frame) : TGIFExtension(frame) {}

void TGIFTextExtension::LoadFromStream(TStream& stream) {
  TGIFExtension::LoadFromStream(stream);
  // Unlike in the graphic control, a fixed part cut short raises here.
  ReadExact(stream, textBlock_.data(), static_cast<int64_t>(textBlock_.size()));
  ReadSubBlockStrings(stream, textLines_);
}

void TGIFCommentExtension::LoadFromStream(TStream& stream) {
  TGIFExtension::LoadFromStream(stream);
  ReadSubBlockStrings(stream, textLines_);
}

// --- application ---

TGIFApplicationExtension::TGIFApplicationExtension(TGIFSubImage& frame) : TGIFExtension(frame) {}

TGIFApplicationExtension::TGIFApplicationExtension(TGIFSubImage& frame,
                                                   const TIdentification& identification)
    : TGIFExtension(frame), identification_(identification) {}

const TGIFExtensionClass* TGIFApplicationExtension::RefineClass(const TGIFExtensionClass& self,
                                                                TStream& stream) {
  // Null means the data ended before a kind could be told. Otherwise sizes 10 and 11 lead to a
  // registered or the unknown kind. After those the stream stands behind the identification, and
  // it must be back at the size byte when LoadFromStream reads it.
  const int64_t start = stream.Position();
  uint8_t blockSize = 0;
  if (!ReadByteOrEnd(stream, blockSize)) return nullptr;
  uint8_t identification[11];
  if (blockSize == 10) {
    // Ten bytes name no registered identification: the unknown kind, whatever they are.
    return stream.ReadFast(identification, 10) == 10 ? &TGIFUnknownAppExtension::Class : nullptr;
  }
  if (blockSize == 11 && stream.ReadFast(identification, 11) == 11) {
    const TGIFExtensionClass* cls = AppExtensionRegistry().ClassForIdentifier(identification);
    return cls != nullptr ? cls : &TGIFUnknownAppExtension::Class;
  }
  // Reached with another block size or an 11-byte identification cut short. Going back lets
  // LoadFromStream meet the same bytes and raise the fitting error, or accept a size above 11.
  stream.SetPosition(start);
  return &self;
}

void TGIFApplicationExtension::LoadFromStream(TStream& stream) {
  TGIFExtension::LoadFromStream(stream);
  const uint8_t blockSize = ReadByteOrZero(stream);  // identification has seen it, so it is there
  if (blockSize < 10) RaiseGIFError(gifmsg::BadAppBlockSize);
  if (blockSize == 10) {
    ReadExact(stream, identification_.data(), 10);
    // Clears the last byte, so a ten-byte name does not keep one from an earlier value.
    identification_[10] = 0;
  } else {
    ReadExact(stream, identification_.data(), 11);
    // Steps over what a longer block holds after the identification: size 14 skips 3 bytes, size
    // 11 none.
    stream.SeekFast(blockSize - 11, TSeekOrigin::Current);
  }
  LoadAppData(stream);
}

void TGIFApplicationExtension::LoadAppData(TStream& stream) {
  // Kinds that do not override this drop their data, but the stream still ends up behind the
  // terminator.
  SkipSubBlocksOrRaise(stream);
}

void TGIFUnknownAppExtension::LoadAppData(TStream& stream) {
  // Loading again replaces the blocks instead of adding to them.
  dataBlocks_.clear();
  uint8_t length = 0;
  if (!ReadByteOrEnd(stream, length)) return;
  while (length != gifblock::Terminator) {
    // The block, its bytes and its slot (a doubling vector holds up to twice as many): held
    // until the extension is freed.
    ChargeModelBytes(sizeof(TGIFBlock) + length + 2 * kHeapBlockOverhead +
                     2 * sizeof(dataBlocks_[0]));
    auto block = std::make_unique<TGIFBlock>(length);
    block->LoadFromStream(stream);
    dataBlocks_.push_back(std::move(block));
    // Data that ends where a length byte is due finishes the sequence quietly, with the blocks
    // read so far kept.
    if (!ReadByteOrEnd(stream, length)) return;
  }
}

// The name set here is a default: LoadFromStream overwrites it, so an extension read as
// ANIMEXTS1.0 keeps that name.
TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage& frame)
    : TGIFApplicationExtension(frame, IdentificationOf("NETSCAPE2.0")) {}

void TGIFAppExtNSLoop::LoadAppData(TStream& stream) {
  constexpr uint8_t kLoopId = 1;
  constexpr uint8_t kBufferingId = 2;
  uint8_t length = 0;
  uint8_t idByte = 0;
  // End of the data where a length or id byte is due ends the sequence there.
  while (ReadByteOrEnd(stream, length) && length != 0 && ReadByteOrEnd(stream, idByte)) {
    // The length counts the id byte too. For 03 01 03 00, left is 2, the id is 1 and the loop
    // count becomes 3.
    int left = length - 1;
    // Only the low three bits choose the kind, so 0x09 counts as a loop id as well.
    switch (idByte & 0x07) {
      case kLoopId: {
        // Checked before reading, so that the value cannot run over into the next sub-block. If
        // several loop blocks occur, the last one counts.
        if (left < 2) RaiseGIFError(gifmsg::BadGIFData);
        uint8_t value[2];
        ReadExact(stream, value, sizeof value);
        loopCount_ = static_cast<uint16_t>(value[0] | value[1] << 8);
        left -= 2;
        break;
      }
      case kBufferingId: {
        if (left < 4) RaiseGIFError(gifmsg::BadGIFData);
        uint8_t value[4];
        ReadExact(stream, value, sizeof value);
        // Widening each byte first keeps a top byte of 0x80 or more from overflowing a signed int
        // in the shift by 24.
        bufferingSize_ = uint32_t{value[0]} | uint32_t{value[1]} << 8 | uint32_t{value[2]} << 16 |
                         uint32_t{value[3]} << 24;
        left -= 4;
        break;
      }
      default:
        break;
    }
    // Skips surplus bytes and whole sub-blocks of other ids, so that the next read meets a length
    // byte.
    if (left > 0) stream.SeekFast(left, TSeekOrigin::Current);
  }
}

// --- identifier registry ---

TAppExtensionRegistry::TAppExtensionRegistry() {
  RegisterIdentifier("NETSCAPE2.0", TGIFAppExtNSLoop::Class);
  RegisterIdentifier("ANIMEXTS1.0", TGIFAppExtNSLoop::Class);
}

void TAppExtensionRegistry::RegisterIdentifier(const char* identification,
                                               const TGIFExtensionClass& cls) {
  // Keeps the address of cls, which must therefore outlive the registry, as the static Class
  // records do.
  entries_.push_back(Entry{&cls, IdentificationOf(identification)});
}

const TGIFExtensionClass* TAppExtensionRegistry::ClassForIdentifier(
    const uint8_t* identification) const {
  // Searching from the end lets a later registration of the same name win over an earlier one. The
  // match is exact in all bytes, case included.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (std::memcmp(it->Identification.data(), identification, it->Identification.size()) == 0) {
      return it->ExtensionClass;
    }
  }
  return nullptr;
}

TAppExtensionRegistry& AppExtensionRegistry() {
  // The registry is built by this function and so comes with its two standard names already
  // entered.
  return AppRegistryHolder().Get([] { return std::make_unique<TAppExtensionRegistry>(); });
}

void FreeAppExtensionRegistry() {
  AppRegistryHolder().Free();
}

}  // namespace qv
