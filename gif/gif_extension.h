#pragma once
// Extension blocks in general: the base item, the class descriptors that the
// two registries map labels and application identifiers to, and the list of
// a frame's extensions.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/gif_item.h"

namespace pellux {

class TGIFSubImage;
class TGIFExtension;
class TGIFGraphicControlExtension;
class TGIFAppExtNSLoop;

// What the registries hold for one extension class: how to make an instance
// for a frame and how the class narrows itself down from the stream.
struct TGIFExtensionClass {
  const char* Name;
  std::unique_ptr<TGIFExtension> (*Create)(TGIFSubImage& frame);
  // Given the stream after the label byte (or after what an earlier
  // refinement read): the class itself, a more specific class, or nullptr.
  const TGIFExtensionClass* (*RefineClass)(const TGIFExtensionClass& self, TStream& stream);
};

// The refinement of every class that reads nothing to decide.
const TGIFExtensionClass* RefineToSelf(const TGIFExtensionClass& self, TStream& stream);

class TGIFExtension : public TGIFItem {
public:
  explicit TGIFExtension(TGIFSubImage& frame);
  int RequiredVersion() const override { return 2; }

  TGIFSubImage* FrameExtension() const { return frame_; }
  virtual uint8_t ExtensionLabel() const = 0;
  virtual const TGIFExtensionClass& ExtensionClass() const = 0;

  // The class for the block after a 0x21 byte, or nullptr; leaves the
  // stream where it found it.
  static const TGIFExtensionClass* IdentifyExtension(TStream& stream);

protected:
  // Reads the introducer and label: "Premature end of data", "Invalid
  // extension introducer", or the label mismatch error.
  void ReadIntroducer(TStream& stream);

private:
  TGIFSubImage* frame_;
};

class TGIFExtensionList final : public TGIFList {
public:
  using TGIFList::TGIFList;
  TGIFExtension* ExtensionItems(int index) const { return static_cast<TGIFExtension*>(Items(index)); }
  // Reads the extension blocks in front of an image into this list.
  void LoadFromStream(TStream& stream, TGIFSubImage& frame);

  // What the painter asks of every frame it shows, found when the list
  // changes rather than at each paint: the last graphic control extension
  // (its disposal is the frame's) and the first loop extension, or nullptr.
  TGIFGraphicControlExtension* LastControl() const { return lastControl_; }
  TGIFAppExtNSLoop* FirstLoop() const { return firstLoop_; }

protected:
  void ItemAppended(TGIFItem& item) override;
  void ItemsChanged() override;

private:
  TGIFGraphicControlExtension* lastControl_ = nullptr;
  TGIFAppExtNSLoop* firstLoop_ = nullptr;
};

// Extension classes by label byte; later registrations win.
class TExtensionList {
public:
  void AddExtensionClass(uint8_t label, const TGIFExtensionClass* extensionClass);
  const TGIFExtensionClass* FindExtensionClass(uint8_t label) const;
  int Count() const { return static_cast<int>(entries_.size()); }

private:
  struct Entry {
    uint8_t label;
    const TGIFExtensionClass* extensionClass;
  };
  std::vector<Entry> entries_;
};

using TApplicationId = std::array<uint8_t, 11>;
TApplicationId MakeApplicationId(const char (&text)[12]);

// Application extension classes by 11-byte identifier (raw, case-sensitive);
// later registrations win.
class TAppExtensionList {
public:
  void AddAppExtensionClass(const TApplicationId& identifier, const TGIFExtensionClass* extensionClass);
  const TGIFExtensionClass* FindAppExtensionClass(const uint8_t* identifier) const;
  int Count() const { return static_cast<int>(entries_.size()); }

private:
  struct Entry {
    TApplicationId identifier;
    const TGIFExtensionClass* extensionClass;
  };
  std::vector<Entry> entries_;
};

// Process-wide registries, made on first use with the built-in classes.
TExtensionList& ExtensionRegistry();
TAppExtensionList& AppExtensionRegistry();

// One string per data sub-block, each cut at its first zero byte.
void ReadSubBlockStrings(TStream& stream, std::vector<std::string>& strings);
// Each string as sub-blocks of at most 255 bytes, then the terminator.
void WriteSubBlockStrings(TStream& stream, const std::vector<std::string>& strings);

}  // namespace pellux
