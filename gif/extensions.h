#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gif/blocks.h"
#include "gif/picture.h"

namespace qv {

class TGIFSubImage;
class TGIFExtension;

// A class reference for an extension kind: builds an instance for a frame and refines the kind
// from the bytes after the label without an instance.
struct TGIFExtensionClass {
  const char* Name;
  // The bytes an instance holds, charged to the model budget when the extension list builds one.
  size_t InstanceSize;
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
  // The extension belongs to the frame's picture.
  explicit TGIFExtension(TGIFSubImage& frame);
  // Leaves the frame's extension list (harmless when already out).
  ~TGIFExtension() override;

  TGIFSubImage& OwnerFrame() const { return ownerFrame_; }
  virtual uint8_t ExtensionLabel() const = 0;

  // Reads and checks introducer and label; the kinds read their own bytes after it.
  void LoadFromStream(TStream& stream) override;
  // Exactly two bytes: 0x21 and the label, which it answers.
  uint8_t ReadIntroducer(TStream& stream);

  // The stream stands just after an introducer. Answers the kind of the block there, or nullptr,
  // and puts the stream back on the label byte (unless no label byte could be read).
  static const TGIFExtensionClass* IdentifyExtension(TStream& stream);

 private:
  TGIFSubImage& ownerFrame_;
};

// The label registry: label byte to extension kind, exactly the four standard labels.
class TExtensionLabelRegistry {
 public:
  struct Entry {
    const TGIFExtensionClass* ExtensionClass;
    uint8_t LabelByte;
  };

  // Scans from the last entry to the first; nullptr when the label is not registered.
  const TGIFExtensionClass* ClassForLabel(uint8_t label) const;
  const std::vector<Entry>& Entries() const { return entries_; }
  // Only RegisterExtensionKinds adds entries.
  void RegisterLabel(uint8_t label, const TGIFExtensionClass& cls);

 private:
  std::vector<Entry> entries_;
};

// Process-wide, built on the first call (by any thread) and filled by RegisterExtensionKinds;
// freed by FreeExtensionRegistries (gif/extension_types.h).
TExtensionLabelRegistry& ExtensionRegistry();
void FreeLabelRegistry();
// Adds the four standard kinds to a new registry; defined beside the kinds
// (gif/extension_types.cpp), which are the only ones that know them.
void RegisterExtensionKinds(TExtensionLabelRegistry& registry);

// The run of extension blocks in front of one image, in stream order.
class TGIFExtensionList final : public TGIFList {
 public:
  // The list of frame's extensions, in frame's picture.
  explicit TGIFExtensionList(TGIFSubImage& frame);
  const char* ClassName() const override { return "TGIFExtensionList"; }

  // Reads the run into this list, building each extension for the frame. Leaves the stream on the
  // byte that ended the run: a ",", a ";", or any other byte after a warning.
  void LoadFromStream(TStream& stream);
  TGIFExtension& ExtensionAt(int index) const { return static_cast<TGIFExtension&>(ItemAt(index)); }

 private:
  TGIFSubImage& ownerFrame_;
};

// Lines of text, one per data sub-block, kept as one byte buffer and the end of each line: a
// one-byte line costs five bytes, not a string object. Its growth is charged to the model budget
// of the item that holds it.
class TGIFStringList {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    Iterator() = default;
    Iterator(const TGIFStringList* list, int index) : list_(list), index_(index) {}
    std::string_view operator*() const { return (*list_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const TGIFStringList* list_ = nullptr;
    int index_ = 0;
  };
  using iterator = Iterator;
  using const_iterator = Iterator;
  using value_type = std::string_view;

  explicit TGIFStringList(TGIFItem& owner) : owner_(owner) {}
  TGIFStringList(const TGIFStringList&) = delete;
  TGIFStringList& operator=(const TGIFStringList&) = delete;

  int Count() const { return static_cast<int>(ends_.size()); }
  bool Empty() const { return ends_.empty(); }
  std::string_view operator[](int index) const;
  // As [], but an index outside the list raises std::out_of_range.
  std::string_view at(int index) const;
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, Count()); }
  // Line by line equal to lines.
  bool operator==(const std::vector<std::string>& lines) const;

  // Charges what the buffers grow by (EOutOfMemory beyond the budget, nothing appended then).
  void Append(std::string_view line);
  // Drops the lines; what was charged stays with the owner until it is freed.
  void Clear();

 private:
  TGIFItem& owner_;
  std::vector<char> bytes_;
  std::vector<uint32_t> ends_;
};

// Reads one data sub-block sequence, one line per sub-block (up to a 0 byte in its data). End of
// data where a length byte is due ends the sequence; a short sub-block raises.
void ReadSubBlockStrings(TStream& stream, TGIFStringList& lines);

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
