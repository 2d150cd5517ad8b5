#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/picture.h"

namespace qv {

class TGIFSubImage;
class TGIFExtension;

// A class reference for an extension kind: builds an instance for a frame and refines the kind
// from the bytes after the label without an instance.
struct TGIFExtensionClass {
  const char* Name;
  std::unique_ptr<TGIFExtension> (*Create)(TGIFSubImage& frame);
  // Answers self when the bytes name no more specific kind, another kind, or nullptr when the
  // block cannot be taken. Reads on from where the previous step stopped.
  const TGIFExtensionClass* (*RefineClass)(const TGIFExtensionClass& self, TStream& stream);
};

// The refinement of kinds that are never refined further: reads nothing.
const TGIFExtensionClass* RefineToSelf(const TGIFExtensionClass& self, TStream& stream);

// Base of every extension block: introducer 0x21, a label, the kind's own bytes.
class TGIFExtension : public TGIFItem {
 public:
  explicit TGIFExtension(TGIFSubImage& frame);
  // Leaves the frame's extension list (harmless when already out).
  ~TGIFExtension() override;

  TGIFSubImage* OwnerFrame() const { return ownerFrame_; }
  virtual uint8_t ExtensionLabel() const = 0;

  // Reads and checks introducer and label; the kinds read their own bytes after it.
  void LoadFromStream(TStream& stream) override;
  // Exactly two bytes: 0x21 and the label, which it answers.
  uint8_t ReadIntroducer(TStream& stream);

  // The stream stands just after an introducer. Answers the kind of the block there, or nullptr,
  // and puts the stream back on the label byte (unless no label byte could be read).
  static const TGIFExtensionClass* IdentifyExtension(TStream& stream);

 private:
  TGIFSubImage* const ownerFrame_;
};

// The label registry: label byte to extension kind, exactly the four standard labels.
class TExtensionList {
 public:
  struct Entry {
    const TGIFExtensionClass* ExtensionClass;
    uint8_t LabelByte;
  };

  TExtensionList();
  // Scans from the last entry to the first; nullptr when the label is not registered.
  const TGIFExtensionClass* ClassForLabel(uint8_t label) const;
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  void RegisterLabel(uint8_t label, const TGIFExtensionClass& cls);
  std::vector<Entry> entries_;
};

// Process-wide, built on the first call; freed by FreeExtensionRegistries.
TExtensionList& ExtensionRegistry();
// Frees the label registry and the application identifier registry (either may never have been
// built); the GIF unit's end calls it.
void FreeExtensionRegistries();

// The run of extension blocks in front of one image, in stream order.
class TGIFExtensionList final : public TGIFList {
 public:
  using TGIFList::TGIFList;
  const char* ClassName() const override { return "TGIFExtensionList"; }

  // Parent must be the frame being read (EInvalidCast otherwise). Leaves the stream on the byte
  // that ended the run: a ",", a ";", or any other byte after a warning.
  void LoadFromStream(TStream& stream, TObject& parent) override;
  TGIFExtension& ExtensionAt(int index) const { return static_cast<TGIFExtension&>(ItemAt(index)); }
};

// Reads one data sub-block sequence, one line per sub-block (up to a 0 byte in its data). End of
// data where a length byte is due ends the sequence; a short sub-block raises.
void ReadSubBlockStrings(TStream& stream, std::vector<std::string>& lines);

// One raw data sub-block; its length byte is read by the owner.
class TGIFBlock final : public TObject {
 public:
  explicit TGIFBlock(uint8_t byteCount)
      : byteCount_(byteCount), blockData_(std::make_unique<uint8_t[]>(byteCount)) {}

  const char* ClassName() const override { return "TGIFBlock"; }
  // Exactly ByteCount bytes, else "Premature end of data".
  void LoadFromStream(TStream& stream) { ReadExact(stream, blockData_.get(), byteCount_); }

  uint8_t ByteCount() const { return byteCount_; }
  const uint8_t* BlockData() const { return blockData_.get(); }

 private:
  uint8_t byteCount_;
  std::unique_ptr<uint8_t[]> blockData_;
};

}  // namespace qv
