/*
 * Reads the run of extension blocks in front of an image and holds the text lines that such blocks
 * carry. For each introducer the list load has the label looked up in the process-wide registry
 * and refined step by step to a kind, then rewinds so that the new instance reads its block from
 * the introducer on. Identification therefore only looks ahead, and the bytes are parsed again by
 * the instance. Text sub-blocks go into one shared buffer whose growth is charged to the owning
 * item before memory is taken.
 */
#include "gif/extensions.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "gif/blocks.h"
#include "gif/frames.h"
#include "platform/process_wide.h"

namespace qv {
namespace {

TProcessWide<TExtensionLabelRegistry>& LabelRegistryHolder() {
  static TProcessWide<TExtensionLabelRegistry> registry;
  return registry;
}

// Grows a vector to hold needed elements, doubling, and charges the growth to the owner first.
template <typename T>
void GrowCharged(TGIFItem& owner, std::vector<T>& v, size_t needed) {
  if (needed <= v.capacity()) return;
  // The floor is 16 bytes' worth of elements: 16 chars or 4 line ends. With capacity 16 and 17
  // needed, a char vector grows to 32 and 16 more bytes are charged; only the first allocation
  // adds the heap block overhead.
  const size_t grown = std::max({needed, v.capacity() * 2, std::max<size_t>(1, 16 / sizeof(T))});
  const uint64_t extra =
      (grown - v.capacity()) * sizeof(T) + (v.capacity() == 0 ? kHeapBlockOverhead : 0);
  // Charging comes before reserve, so a refused charge leaves the vector as it was.
  owner.ChargeModelBytes(extra);
  v.reserve(grown);
}

}  // namespace

const TGIFExtensionClass* RefineToSelf(const TGIFExtensionClass& self, TStream&) {
  return &self;
}

TGIFExtension::TGIFExtension(TGIFSubImage& frame)
    : TGIFItem(frame.OwnerImage()), ownerFrame_(frame) {}

TGIFExtension::~TGIFExtension() {
  LeaveOwnerList();
}

uint8_t TGIFExtension::ReadIntroducer(TStream& stream) {
  uint8_t bytes[2];
  ReadExact(stream, bytes, sizeof bytes);
  if (bytes[0] != gifblock::ExtensionIntroducer) RaiseGIFError(gifmsg::BadExtensionIntroducer);
  return bytes[1];
}

void TGIFExtension::LoadFromStream(TStream& stream) {
  if (ReadIntroducer(stream) != ExtensionLabel()) RaiseGIFError(gifmsg::ExtensionLabelMismatch);
}

const TGIFExtensionClass* TGIFExtension::IdentifyExtension(TStream& stream) {
  const int64_t labelPosition = stream.Position();
  uint8_t label = 0;
  if (!ReadByteOrEnd(stream, label)) return nullptr;
  const TGIFExtensionClass* cls = ExtensionRegistry().ClassForLabel(label);
  // Each step reads on where the previous one stopped, until a kind answers itself.
  while (cls != nullptr) {
    const TGIFExtensionClass* refined = cls->RefineClass(*cls, stream);
    // A kind that answers itself is final; nullptr ends the loop too and is passed on as a block
    // that cannot be taken.
    if (refined == cls) break;
    cls = refined;
  }
  stream.SetPosition(labelPosition);
  return cls;
}

void TExtensionLabelRegistry::RegisterLabel(uint8_t label, const TGIFExtensionClass& cls) {
  entries_.push_back(Entry{&cls, label});
}

const TGIFExtensionClass* TExtensionLabelRegistry::ClassForLabel(uint8_t label) const {
  // Scanning backwards lets a later entry win over an earlier one with the same label.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->LabelByte == label) return it->ExtensionClass;
  }
  return nullptr;
}

TExtensionLabelRegistry& ExtensionRegistry() {
  return LabelRegistryHolder().Get([] {
    auto registry = std::make_unique<TExtensionLabelRegistry>();
    RegisterExtensionKinds(*registry);
    return registry;
  });
}

void FreeLabelRegistry() {
  LabelRegistryHolder().Free();
}

TGIFExtensionList::TGIFExtensionList(TGIFSubImage& frame)
    : TGIFList(frame.OwnerImage()), ownerFrame_(frame) {}

void TGIFExtensionList::LoadFromStream(TStream& stream) {
  uint8_t b = 0;
  if (!ReadByteOrEnd(stream, b)) return;
  while (b != gifblock::ImageSeparator && b != gifblock::Trailer) {
    if (b != gifblock::ExtensionIntroducer) {
      // Left for the frame, which meets the same byte again.
      ReportWarning(GIFSeverityWarning, gifmsg::BadExtensionIntroducer);
      StepBack(stream);
      return;
    }
    const TGIFExtensionClass* cls = TGIFExtension::IdentifyExtension(stream);
    if (cls == nullptr) RaiseGIFError(gifmsg::UnknownExtension);
    StepBack(stream);  // onto the introducer
    std::unique_ptr<TGIFExtension> extension = cls->Create(ownerFrame_);
    // Charged before the block is read; if this or the load throws, the unique_ptr frees the
    // extension, which has not joined the list yet.
    extension->ChargeModelBytes(cls->InstanceSize + kHeapBlockOverhead);
    extension->LoadFromStream(stream);
    Append(std::move(extension));
    if (!ReadByteOrEnd(stream, b)) return;
  }
  StepBack(stream);
}

std::string_view TGIFStringList::operator[](int index) const {
  const size_t at = static_cast<size_t>(index);
  const size_t begin = at == 0 ? 0 : ends_[at - 1];
  return std::string_view(bytes_.data() + begin, ends_[at] - begin);
}

std::string_view TGIFStringList::at(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("TGIFStringList::at");
  return (*this)[index];
}

bool TGIFStringList::operator==(const std::vector<std::string>& lines) const {
  return std::equal(begin(), end(), lines.begin(), lines.end());
}

void TGIFStringList::Append(std::string_view line) {
  // The ends are 32 bits: a list never holds more bytes than a budget allows.
  if (line.size() > std::numeric_limits<uint32_t>::max() - bytes_.size()) {
    throw EOutOfMemory("Out of memory");
  }
  // Both buffers get their room before either is written, so a throw here cannot leave bytes
  // without a matching end.
  GrowCharged(owner_, bytes_, bytes_.size() + line.size());
  GrowCharged(owner_, ends_, ends_.size() + 1);
  bytes_.insert(bytes_.end(), line.begin(), line.end());
  ends_.push_back(static_cast<uint32_t>(bytes_.size()));
}

void TGIFStringList::Clear() {
  bytes_.clear();
  ends_.clear();
}

void ReadSubBlockStrings(TStream& stream, TGIFStringList& lines) {
  lines.Clear();
  uint8_t length = 0;
  if (!ReadByteOrEnd(stream, length)) return;
  // Room for the longest sub-block, 255 bytes, plus the closing 0.
  char buffer[256];
  while (length != gifblock::Terminator) {
    ReadExact(stream, buffer, length);
    buffer[length] = '\0';
    lines.Append(std::string_view(buffer));  // up to the first 0 byte of the data
    if (!ReadByteOrEnd(stream, length)) return;
  }
}

}  // namespace qv
