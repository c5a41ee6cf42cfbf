#pragma once
// Colour tables: up to 256 entries of R, G, B, as a GIF stores them.
#include <cstdint>
#include <string>
#include <vector>

#include "gif/gif_unit.h"
#include "platform/gdi/types.h"

namespace pellux {

class TGIFHeader;
class TGIFSubImage;
class TGIFImage;

class TGIFColorMap : public TGIFObject {
public:
  static constexpr int kMaxColors = 256;

  TGIFColorMap() = default;
  ~TGIFColorMap() override = default;

  // Copies count, capacity, sort flag and entries, then ColorsChanged.
  void Assign(const TGIFColorMap& source);

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  // Capacity() triples R, G, B; nullptr while the capacity is 0.
  const uint8_t* Entries() const { return capacity_ ? entries_.data() : nullptr; }
  uint8_t* Entries() { return capacity_ ? entries_.data() : nullptr; }
  bool SortFlag = false;

  void Reserve(int count);
  TColor ColorAt(int index);
  int IndexOfColor(TColor color) const;
  int AddColor(TColor color);
  int AddUniqueColor(TColor color);
  void DeleteColor(int index);
  // Releases the entries; no ColorsChanged.
  void Clear();
  // Clear, Reserve(count), then exactly 3 * count bytes.
  void LoadFromStream(TStream& stream, int count);
  int BitDepth() const { return BitsForColors(count_); }

  // A no-collapse logical palette of the entries; null when empty.
  HPALETTE CreatePaletteHandle() const;
  void LoadFromPalette(HPALETTE palette);
  // Entries of 4 bytes: blue, green, red, reserved.
  void LoadFromColorQuads(const uint8_t* quads, int count);
  // The colour table of the DIB section selected into the context (empty
  // for any other bitmap); ColorsChanged in every case.
  void LoadFromDIBSection(HDC dc);

  virtual void ReportWarning(int severity, const std::string& message) = 0;
  // Tells the owner that the entries changed.
  virtual void ColorsChanged() = 0;

protected:
  // Destructors of the owned tables clear and notify through this.
  void ClearAndNotify();

private:
  std::vector<uint8_t> entries_;
  int count_ = 0;
  int capacity_ = 0;
};

class TGIFGlobalColorMap final : public TGIFColorMap {
public:
  explicit TGIFGlobalColorMap(TGIFHeader& header) : header_(&header) {}
  ~TGIFGlobalColorMap() override { ClearAndNotify(); }
  TGIFHeader& Header() const { return *header_; }
  void ReportWarning(int severity, const std::string& message) override;
  void ColorsChanged() override;

private:
  TGIFHeader* header_;
};

class TGIFLocalColorMap final : public TGIFColorMap {
public:
  explicit TGIFLocalColorMap(TGIFSubImage& frame) : frame_(&frame) {}
  ~TGIFLocalColorMap() override { ClearAndNotify(); }
  TGIFSubImage& SubImage() const { return *frame_; }
  void ReportWarning(int severity, const std::string& message) override;
  void ColorsChanged() override;

private:
  TGIFSubImage* frame_;
};

}  // namespace pellux
