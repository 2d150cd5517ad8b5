#include "gif/extensions.h"

#include "gif/extension_types.h"
#include "gif/frames.h"

namespace qv {
namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;

bool ReadByte(TStream& stream, uint8_t& b) {
  return stream.Read(&b, 1) == 1;
}

std::unique_ptr<TExtensionList>& LabelRegistryHolder() {
  static std::unique_ptr<TExtensionList> registry;
  return registry;
}

}  // namespace

const TGIFExtensionClass* RefineToSelf(const TGIFExtensionClass& self, TStream&) {
  return &self;
}

TGIFExtension::TGIFExtension(TGIFSubImage& frame)
    : TGIFItem(frame.OwnerImage()), ownerFrame_(&frame) {}

TGIFExtension::~TGIFExtension() {
  if (ownerFrame_ != nullptr) ownerFrame_->Extensions().RemoveItem(this);
}

uint8_t TGIFExtension::ReadIntroducer(TStream& stream) {
  uint8_t bytes[2];
  ReadExact(stream, bytes, sizeof bytes);
  if (bytes[0] != kExtensionIntroducer) RaiseGIFError(gifmsg::BadExtensionIntroducer);
  return bytes[1];
}

void TGIFExtension::LoadFromStream(TStream& stream) {
  if (ReadIntroducer(stream) != ExtensionLabel()) RaiseGIFError(gifmsg::ExtensionLabelMismatch);
}

const TGIFExtensionClass* TGIFExtension::IdentifyExtension(TStream& stream) {
  const int64_t labelPosition = stream.Position();
  uint8_t label = 0;
  if (!ReadByte(stream, label)) return nullptr;
  const TGIFExtensionClass* cls = ExtensionRegistry().ClassForLabel(label);
  // Each step reads on where the previous one stopped, until a kind answers itself.
  while (cls != nullptr) {
    const TGIFExtensionClass* refined = cls->RefineClass(*cls, stream);
    if (refined == cls) break;
    cls = refined;
  }
  stream.SetPosition(labelPosition);
  return cls;
}

TExtensionList::TExtensionList() {
  RegisterLabel(TGIFTextExtension::Label, TGIFTextExtension::Class);
  RegisterLabel(TGIFGraphicControlExtension::Label, TGIFGraphicControlExtension::Class);
  RegisterLabel(TGIFCommentExtension::Label, TGIFCommentExtension::Class);
  RegisterLabel(TGIFApplicationExtension::Label, TGIFApplicationExtension::Class);
}

void TExtensionList::RegisterLabel(uint8_t label, const TGIFExtensionClass& cls) {
  entries_.push_back(Entry{&cls, label});
}

const TGIFExtensionClass* TExtensionList::ClassForLabel(uint8_t label) const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->LabelByte == label) return it->ExtensionClass;
  }
  return nullptr;
}

TExtensionList& ExtensionRegistry() {
  auto& registry = LabelRegistryHolder();
  if (!registry) registry = std::make_unique<TExtensionList>();
  return *registry;
}

void FreeExtensionRegistries() {
  LabelRegistryHolder().reset();
  FreeAppExtensionRegistry();
}

void TGIFExtensionList::LoadFromStream(TStream& stream, TObject& parent) {
  auto* frame = dynamic_cast<TGIFSubImage*>(&parent);
  if (frame == nullptr) throw EInvalidCast("Invalid class typecast");
  uint8_t b = 0;
  if (!ReadByte(stream, b)) return;
  while (b != kImageSeparator && b != kTrailer) {
    if (b != kExtensionIntroducer) {
      // Left for the frame, which meets the same byte again.
      ReportWarning(GIFSeverityWarning, gifmsg::BadExtensionIntroducer);
      stream.Seek(-1, TSeekOrigin::Current);
      return;
    }
    const TGIFExtensionClass* cls = TGIFExtension::IdentifyExtension(stream);
    if (cls == nullptr) RaiseGIFError(gifmsg::UnknownExtension);
    stream.Seek(-1, TSeekOrigin::Current);  // back onto the introducer
    std::unique_ptr<TGIFExtension> extension = cls->Create(*frame);
    extension->LoadFromStream(stream);
    Append(std::move(extension));
    if (!ReadByte(stream, b)) return;
  }
  stream.Seek(-1, TSeekOrigin::Current);
}

void ReadSubBlockStrings(TStream& stream, std::vector<std::string>& lines) {
  lines.clear();
  uint8_t length = 0;
  if (!ReadByte(stream, length)) return;
  char buffer[256];
  while (length != 0) {
    ReadExact(stream, buffer, length);
    buffer[length] = '\0';
    lines.emplace_back(buffer);  // up to the first 0 byte of the data
    if (!ReadByte(stream, length)) return;
  }
}

}  // namespace qv
