#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/extensions.h"
#include "gif/frames.h"

namespace qv {

// Graphic control (label 0xF9): the six bytes after the label as they stand.
class TGIFGraphicControlExtension final : public TGIFExtension, public TGIFFrameControl {
 public:
  static const TGIFExtensionClass Class;
  static constexpr uint8_t Label = 0xF9;

  // Becomes the frame's GraphicControl when the frame has none yet.
  explicit TGIFGraphicControlExtension(TGIFSubImage& frame);
  // Takes back the frame's transparency (when its flag is set) and GraphicControl (when it is it).
  ~TGIFGraphicControlExtension() override;

  const char* ClassName() const override { return "TGIFGraphicControlExtension"; }
  uint8_t ExtensionLabel() const override { return Label; }
  // Exactly six bytes after the label whatever Block Size says; a short block only warns.
  void LoadFromStream(TStream& stream) override;

  // Block size, packed fields, delay (2), transparent colour index, terminator.
  const std::array<uint8_t, 6>& ControlBlock() const { return controlBlock_; }
  bool Transparent() const { return (controlBlock_[1] & 0x01) != 0; }
  void SetTransparent(bool value);
  bool UserInput() const { return (controlBlock_[1] & 0x02) != 0; }
  uint8_t Disposal() const { return (controlBlock_[1] >> 2) & 0x07; }
  void SetDisposal(uint8_t value);
  uint16_t Delay() const { return static_cast<uint16_t>(controlBlock_[2] | controlBlock_[3] << 8); }
  void SetDelay(uint16_t value);
  uint8_t TransparentColorIndex() const override { return controlBlock_[4]; }
  // An index outside a non-empty active colour table warns "Invalid color index" and stores 0.
  void SetTransparentColorIndex(uint8_t value);

 private:
  std::array<uint8_t, 6> controlBlock_{4, 0, 0, 0, 0, 0};
};

// Plain text (label 0x01): thirteen bytes of text grid and cell data, then the text sub-blocks.
class TGIFTextExtension final : public TGIFExtension {
 public:
  static const TGIFExtensionClass Class;
  static constexpr uint8_t Label = 0x01;

  explicit TGIFTextExtension(TGIFSubImage& frame);
  const char* ClassName() const override { return "TGIFTextExtension"; }
  uint8_t ExtensionLabel() const override { return Label; }
  void LoadFromStream(TStream& stream) override;

  const std::array<uint8_t, 13>& TextBlock() const { return textBlock_; }
  const TGIFStringList& TextLines() const { return textLines_; }

 private:
  std::array<uint8_t, 13> textBlock_{12};
  TGIFStringList textLines_{*this};
};

// Comment (label 0xFE): the text sub-blocks, one line each.
class TGIFCommentExtension final : public TGIFExtension {
 public:
  static const TGIFExtensionClass Class;
  static constexpr uint8_t Label = 0xFE;

  explicit TGIFCommentExtension(TGIFSubImage& frame);
  const char* ClassName() const override { return "TGIFCommentExtension"; }
  uint8_t ExtensionLabel() const override { return Label; }
  void LoadFromStream(TStream& stream) override;

  const TGIFStringList& TextLines() const { return textLines_; }

 private:
  TGIFStringList textLines_{*this};
};

// Application (label 0xFF): block size, eleven bytes of identification, then data sub-blocks.
// Kept as this plain kind when the block size names no identification (12 to 255); its data is
// then read and dropped.
class TGIFApplicationExtension : public TGIFExtension {
 public:
  static const TGIFExtensionClass Class;
  static constexpr uint8_t Label = 0xFF;
  using TIdentification = std::array<uint8_t, 11>;

  explicit TGIFApplicationExtension(TGIFSubImage& frame);
  const char* ClassName() const override { return "TGIFApplicationExtension"; }
  uint8_t ExtensionLabel() const override { return Label; }
  void LoadFromStream(TStream& stream) override;

  // Application identifier (8 bytes) and authentication code (3 bytes).
  const TIdentification& Identification() const { return identification_; }

  // Refinement by block size and identification; shared by every application kind.
  static const TGIFExtensionClass* RefineClass(const TGIFExtensionClass& self, TStream& stream);

 protected:
  TGIFApplicationExtension(TGIFSubImage& frame, const TIdentification& identification);
  // Reads the data sub-blocks after the identification.
  virtual void LoadAppData(TStream& stream);

 private:
  TIdentification identification_{};
};

// An application block whose identification is not registered: its sub-blocks kept raw.
class TGIFUnknownAppExtension final : public TGIFApplicationExtension {
 public:
  static const TGIFExtensionClass Class;

  explicit TGIFUnknownAppExtension(TGIFSubImage& frame) : TGIFApplicationExtension(frame) {}
  const char* ClassName() const override { return "TGIFUnknownAppExtension"; }

  const std::vector<std::unique_ptr<TGIFBlock>>& DataBlocks() const { return dataBlocks_; }

 protected:
  void LoadAppData(TStream& stream) override;

 private:
  std::vector<std::unique_ptr<TGIFBlock>> dataBlocks_;
};

// The animation loop block ("NETSCAPE2.0", "ANIMEXTS1.0"): loop count and buffering size.
class TGIFAppExtNSLoop final : public TGIFApplicationExtension {
 public:
  static const TGIFExtensionClass Class;

  explicit TGIFAppExtNSLoop(TGIFSubImage& frame);
  const char* ClassName() const override { return "TGIFAppExtNSLoop"; }

  uint16_t LoopCount() const { return loopCount_; }
  uint32_t BufferingSize() const { return bufferingSize_; }

 protected:
  void LoadAppData(TStream& stream) override;

 private:
  uint16_t loopCount_ = 0;
  uint32_t bufferingSize_ = 0;
};

// The application identifier registry: eleven bytes to kind, compared exactly.
class TAppExtensionRegistry {
 public:
  struct Entry {
    const TGIFExtensionClass* ExtensionClass;
    TGIFApplicationExtension::TIdentification Identification;
  };

  TAppExtensionRegistry();
  // Scans from the last entry to the first; nullptr when the identification is not registered.
  const TGIFExtensionClass* ClassForIdentifier(const uint8_t* identification) const;
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  void RegisterIdentifier(const char* identification, const TGIFExtensionClass& cls);
  std::vector<Entry> entries_;
};

// Process-wide, built on the first call (by any thread); freed by FreeExtensionRegistries.
TAppExtensionRegistry& AppExtensionRegistry();
void FreeAppExtensionRegistry();

inline TGIFGraphicControlExtension* TGIFSubImage::GraphicControl() const {
  return static_cast<TGIFGraphicControlExtension*>(graphicControl_);
}

// Frees the label registry and the application identifier registry (either may never have been
// built); the GIF unit's end calls it.
void FreeExtensionRegistries();

}  // namespace qv
