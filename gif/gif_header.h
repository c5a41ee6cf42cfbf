#pragma once
// The header item (signature, logical screen descriptor, global colour table)
// and the trailer item.
#include <cstdint>

#include "gif/gif_colormap.h"
#include "gif/gif_item.h"

namespace pellux {

// The 7 bytes of the logical screen descriptor, as stored.
struct TLogicalScreenDescriptor {
  static constexpr int kSize = 7;
  uint16_t LogicalScreenWidth = 0;
  uint16_t LogicalScreenHeight = 0;
  uint8_t ScreenFlags = 0;  // bit 7 global table, 4..6 resolution, 3 sort, 0..2 size
  uint8_t BackgroundColorIndex = 0;
  uint8_t PixelAspectRatio = 0;

  void Decode(const uint8_t* bytes);
  void Encode(uint8_t* bytes) const;
};

class TGIFHeader final : public TGIFItem {
public:
  explicit TGIFHeader(TGIFImage* owner) : TGIFItem(owner), GlobalColorTable(*this) {}

  TLogicalScreenDescriptor ScreenDescriptor;
  TGIFGlobalColorMap GlobalColorTable;

  // From another header: its global table and all 7 descriptor bytes.
  void Assign(const TGIFHeader& source);
  // From a colour table: Clear, then the table becomes the global table.
  void Assign(const TGIFColorMap& source);

  TColor BackgroundColor() { return GlobalColorTable.ColorAt(ScreenDescriptor.BackgroundColorIndex); }
  int BitDepth() const { return GlobalColorTable.BitDepth(); }
  int ColorResolution() const { return BitDepth() - 1; }
  // Empties the global table and zeroes the descriptor.
  void Clear();
  void UpdateScreenFlags();
  // Signature (4-byte prefix tolerated), descriptor, global colour table.
  void LoadFromStream(TStream& stream) override;
};

class TGIFTrailer final : public TGIFItem {
public:
  using TGIFItem::TGIFItem;
  // Warns "Invalid Image trailer" when the next byte is not 0x3B.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) { WriteByte(stream, 0x3B); }
};

}  // namespace pellux
