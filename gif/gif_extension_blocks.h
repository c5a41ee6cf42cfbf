/*
 * Holds extension blocks as objects whose fields mirror the stored bytes. Each class pairs a label
 * with a ClassInfo descriptor, through which the registries can create it without knowing its
 * type. The application classes share one label and are told apart by identifier; they inherit the
 * loading and saving of the block's head and replace only the handling of its data where they need
 * to.
 */
#pragma once
// The extension classes: graphic control, plain text, comment and the
// application extensions (generic, unregistered, looping).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/gif_extension.h"

namespace pellux {

// The fixed underlying type lets the stored values 4 to 7 pass through the enum unchanged.
enum TDisposalMethod : uint8_t {
  dpNotSpecified = 0,
  dpDoNotDispose = 1,
  dpRestoreBackground = 2,
  dpRestorePrevious = 3,
  // 4 to 7 are kept as stored.
};

// The 6 bytes of a graphic control block, as stored.
struct TGIFGCExtensionBlock {
  static constexpr int kSize = 6;
  // Counts the bytes between itself and the terminator: flags 1, delay 2, index 1.
  uint8_t BlockSize = 4;
  uint8_t ControlFlags = 0;  // 2..4 disposal, 1 user input, 0 transparency
  // The GIF format counts this in hundredths of a second, so 10 is a tenth of a second.
  uint16_t DelayTime = 0;
  uint8_t TransparentColorIndex = 0;
  uint8_t BlockTerminator = 0;

  void Decode(const uint8_t* bytes);
  void Encode(uint8_t* bytes) const;
};

class TGIFGraphicControlExtension final : public TGIFExtension {
public:
  static constexpr uint8_t kLabel = 0xF9;
  static const TGIFExtensionClass& ClassInfo();

  // Becomes the frame's ControlExtension when it has none yet.
  explicit TGIFGraphicControlExtension(TGIFSubImage& frame);
  ~TGIFGraphicControlExtension() override;

  uint8_t ExtensionLabel() const override { return kLabel; }
  const TGIFExtensionClass& ExtensionClass() const override { return ClassInfo(); }
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const;

  TGIFGCExtensionBlock ControlBlock;

  bool HasTransparency() const { return ControlBlock.ControlFlags & 0x01; }
  void SetHasTransparency(bool value);
  int TransparentIndex() const { return ControlBlock.TransparentColorIndex; }
  void SetTransparentIndex(int value);
  int Delay() const { return ControlBlock.DelayTime; }
  // Only the low 16 bits are kept, so the value should lie between 0 and 65535.
  void SetDelay(int value) { ControlBlock.DelayTime = static_cast<uint16_t>(value); }
  bool UserInput() const { return ControlBlock.ControlFlags & 0x02; }
  void SetUserInput(bool value);
  // Flags 0x09 shifted right by 2 give 2, dpRestoreBackground.
  TDisposalMethod Disposal() const { return static_cast<TDisposalMethod>((ControlBlock.ControlFlags >> 2) & 7); }
  void SetDisposal(int value);
};

// The 13 bytes in front of a plain text block's sub-blocks, as stored.
struct TGIFPlainTextHeader {
  static constexpr int kSize = 13;
  // Counts the bytes after itself: four 2-byte grid values and four single bytes, 12 in all.
  uint8_t BlockSize = 12;
  uint16_t TextGridLeft = 0;
  uint16_t TextGridTop = 0;
  uint16_t TextGridWidth = 0;
  uint16_t TextGridHeight = 0;
  uint8_t CellWidth = 0;
  uint8_t CellHeight = 0;
  uint8_t TextForegroundIndex = 0;
  uint8_t TextBackgroundIndex = 0;

  void Decode(const uint8_t* bytes);
  void Encode(uint8_t* bytes) const;
};

class TGIFTextExtension final : public TGIFExtension {
public:
  static constexpr uint8_t kLabel = 0x01;
  static const TGIFExtensionClass& ClassInfo();
  using TGIFExtension::TGIFExtension;

  uint8_t ExtensionLabel() const override { return kLabel; }
  const TGIFExtensionClass& ExtensionClass() const override { return ClassInfo(); }
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const;

  TGIFPlainTextHeader PlainTextHeader;
  // One entry per sub-block as loaded. An entry over 255 bytes is split on saving, so the number
  // of entries can grow over a save and a load.
  std::vector<std::string> Lines;
};

class TGIFCommentExtension final : public TGIFExtension {
public:
  static constexpr uint8_t kLabel = 0xFE;
  static const TGIFExtensionClass& ClassInfo();
  using TGIFExtension::TGIFExtension;

  uint8_t ExtensionLabel() const override { return kLabel; }
  const TGIFExtensionClass& ExtensionClass() const override { return ClassInfo(); }
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const;

  std::vector<std::string> Lines;
};

// One raw data sub-block.
struct TGIFBlock {
  // The 8-bit size limits a block to 255 bytes, the most a length byte can state. Size() relies on
  // that, so Data must not be enlarged beyond it afterwards.
  explicit TGIFBlock(uint8_t size) : Data(size, 0) {}
  uint8_t Size() const { return static_cast<uint8_t>(Data.size()); }
  std::vector<uint8_t> Data;
};

// An application block whose data has no reader of its own keeps it as raw
// sub-blocks; the registered identifiers read theirs.
class TGIFApplicationExtension : public TGIFExtension {
public:
  static constexpr uint8_t kLabel = 0xFF;
  static const TGIFExtensionClass& ClassInfo();
  using TGIFExtension::TGIFExtension;

  uint8_t ExtensionLabel() const override { return kLabel; }
  const TGIFExtensionClass& ExtensionClass() const override { return ClassInfo(); }
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const;

  // The 8-byte identifier and the 3-byte authentication code.
  TApplicationId ApplicationId{};
  // Kept one by one, so the division into sub-blocks survives loading and saving. The loop class
  // leaves this empty and keeps its values in fields.
  std::vector<std::unique_ptr<TGIFBlock>> Blocks;

  static const TGIFExtensionClass* RefineApplicationClass(const TGIFExtensionClass& self, TStream& stream);

protected:
  // Called with the stream at the first sub-block's length. An override has to read through the
  // zero terminator, or the next block would start in the wrong place.
  virtual void ReadAppData(TStream& stream);
  // An override writes the terminator itself, since SaveToStream adds nothing after it.
  virtual void WriteAppData(TStream& stream) const;
};

// Reads and writes just as its base does; only the descriptor differs, which marks a block whose
// identifier no registered class claims.
class TGIFUnknownAppExtension final : public TGIFApplicationExtension {
public:
  static const TGIFExtensionClass& ClassInfo();
  using TGIFApplicationExtension::TGIFApplicationExtension;
  const TGIFExtensionClass& ExtensionClass() const override { return ClassInfo(); }
};

// The looping block ("NETSCAPE2.0", "ANIMEXTS1.0").
class TGIFAppExtNSLoop final : public TGIFApplicationExtension {
public:
  static const TGIFExtensionClass& ClassInfo();
  explicit TGIFAppExtNSLoop(TGIFSubImage& frame);
  const TGIFExtensionClass& ExtensionClass() const override { return ClassInfo(); }

  // Filled by ReadAppData from sub-block id 1; BufferingSize comes from id 2. Either keeps its
  // value when its sub-block is absent.
  uint16_t LoopCount = 0;
  uint32_t BufferingSize = 0;

protected:
  void ReadAppData(TStream& stream) override;
  void WriteAppData(TStream& stream) const override;
};

}  // namespace pellux
