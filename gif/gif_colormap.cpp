#include "gif/gif_colormap.h"

#include <algorithm>
#include <cstring>

#include "gif/gif_header.h"
#include "gif/gif_image.h"
#include "gif/gif_strings.h"
#include "gif/gif_subimage.h"
#include "platform/gdi/raster.h"

namespace pellux {

void TGIFColorMap::Assign(const TGIFColorMap& source) {
  if (&source == this) return;
  entries_ = source.entries_;
  count_ = source.count_;
  capacity_ = source.capacity_;
  SortFlag = source.SortFlag;
  ColorsChanged();
}

// Grows to 16 entries first, then to multiples of 32, up to 256: a request for 17 gives (17 + 31)
// / 32 * 32 = 32, one for 33 gives 64. It never shrinks, and new entries are black.
void TGIFColorMap::Reserve(int count) {
  if (count < capacity_) return;
  int capacity = count <= 16 ? 16 : (count + 31) / 32 * 32;
  capacity = std::min(capacity, kMaxColors);
  entries_.resize(static_cast<size_t>(capacity) * 3, 0);
  capacity_ = capacity;
}

// A bad index is answered with entry 0 after a warning; only an empty table, which has no entry 0,
// raises an error.
TColor TGIFColorMap::ColorAt(int index) {
  if (index < 0 || index >= count_) {
    ReportWarning(1, gif_strings::sInvalidColorIndex);
    if (count_ == 0) RaiseGIFError(gif_strings::sColorTableEmpty);
    index = 0;
  }
  const uint8_t* e = &entries_[static_cast<size_t>(index) * 3];
  return MakeColor(e[0], e[1], e[2]);
}

// Duplicates make the direction matter: with the same colour at 2 and 5, a sorted table answers 2
// and an unsorted one 5. Returns -1 when the colour is absent.
int TGIFColorMap::IndexOfColor(TColor color) const {
  const uint8_t r = RedOf(color), g = GreenOf(color), b = BlueOf(color);
  auto matches = [&](int i) {
    const uint8_t* e = &entries_[static_cast<size_t>(i) * 3];
    return e[0] == r && e[1] == g && e[2] == b;
  };
  if (SortFlag) {
    for (int i = 0; i < count_; ++i)
      if (matches(i)) return i;
  } else {
    for (int i = count_ - 1; i >= 0; --i)
      if (matches(i)) return i;
  }
  return -1;
}

int TGIFColorMap::AddColor(TColor color) {
  if (count_ >= kMaxColors) RaiseGIFError(gif_strings::sColorTableOverflow);
  if (count_ >= capacity_) Reserve(count_ + 1);
  uint8_t* e = &entries_[static_cast<size_t>(count_) * 3];
  e[0] = RedOf(color);
  e[1] = GreenOf(color);
  e[2] = BlueOf(color);
  int index = count_++;
  SortFlag = false;
  ColorsChanged();
  return index;
}

// A colour already present leaves the sort flag alone and sends no notice.
int TGIFColorMap::AddUniqueColor(TColor color) {
  int index = IndexOfColor(color);
  return index >= 0 ? index : AddColor(color);
}

// Later colours move down one place, so indices above the deleted one now mean a different entry.
// Capacity stays as it was.
void TGIFColorMap::DeleteColor(int index) {
  if (index < 0 || index >= count_) RaiseGIFError(gif_strings::sInvalidColorIndex);
  auto first = entries_.begin() + static_cast<ptrdiff_t>(index) * 3;
  std::copy(first + 3, entries_.begin() + static_cast<ptrdiff_t>(count_) * 3, first);
  --count_;
  SortFlag = false;
  ColorsChanged();
}

void TGIFColorMap::Clear() {
  entries_.clear();
  entries_.shrink_to_fit();
  count_ = 0;
  capacity_ = 0;
  SortFlag = false;
}

// Called from the derived destructors because ColorsChanged is still theirs there; in the base
// destructor it would be pure virtual.
void TGIFColorMap::ClearAndNotify() {
  Clear();
  ColorsChanged();
}

void TGIFColorMap::LoadFromStream(TStream& stream, int count) {
  Clear();
  count = std::clamp(count, 0, kMaxColors);
  Reserve(count);
  ReadExact(stream, entries_.data(), static_cast<int64_t>(count) * 3);
  // Set only after the read, so a read that throws leaves a table of no colours. Clear has also
  // reset SortFlag, so a caller must set it after loading.
  count_ = count;
}

HPALETTE TGIFColorMap::CreatePaletteHandle() const {
  if (count_ == 0) return nullptr;
  PALETTEENTRY entries[kMaxColors];
  for (int i = 0; i < count_; ++i) {
    const uint8_t* e = &entries_[static_cast<size_t>(i) * 3];
    entries[i] = PALETTEENTRY{e[0], e[1], e[2], pcNoCollapse};
  }
  HPALETTE palette = CreatePalette(entries, count_);
  CheckGdiCall(palette != nullptr);
  return palette;
}

void TGIFColorMap::LoadFromPalette(HPALETTE palette) {
  Clear();
  PALETTEENTRY entries[kMaxColors];
  int n = static_cast<int>(GetPaletteEntries(palette, 0, kMaxColors, entries));
  if (n <= 0) return;
  Reserve(n);
  for (int i = 0; i < n; ++i) {
    uint8_t* e = &entries_[static_cast<size_t>(i) * 3];
    e[0] = entries[i].peRed;
    e[1] = entries[i].peGreen;
    e[2] = entries[i].peBlue;
  }
  count_ = n;
  ColorsChanged();
}

void TGIFColorMap::LoadFromColorQuads(const uint8_t* quads, int count) {
  Clear();
  count = std::clamp(count, 0, kMaxColors);
  if (count == 0 || !quads) return;
  Reserve(count);
  for (int i = 0; i < count; ++i) {
    uint8_t* e = &entries_[static_cast<size_t>(i) * 3];
    e[0] = quads[i * 4 + 2];
    e[1] = quads[i * 4 + 1];
    e[2] = quads[i * 4 + 0];
  }
  count_ = count;
  ColorsChanged();
}

void TGIFColorMap::LoadFromDIBSection(HDC dc) {
  Clear();
  RGBQUAD quads[kMaxColors];
  static_assert(sizeof quads == 4 * kMaxColors, "entries of 4 bytes");
  const unsigned n = GetDIBColorTable(dc, 0, kMaxColors, quads);
  LoadFromColorQuads(reinterpret_cast<const uint8_t*>(quads), static_cast<int>(n));
  ColorsChanged();
}

void TGIFGlobalColorMap::ReportWarning(int severity, const std::string& message) {
  if (TGIFImage* image = header_->OwnerImage()) image->ReportWarning(this, severity, message);
}

void TGIFGlobalColorMap::ColorsChanged() {
  if (TGIFImage* image = header_->OwnerImage()) image->SetPalette(nullptr);
}

void TGIFLocalColorMap::ReportWarning(int severity, const std::string& message) {
  if (TGIFImage* image = frame_->OwnerImage()) image->ReportWarning(this, severity, message);
}

void TGIFLocalColorMap::ColorsChanged() { frame_->AssignFramePalette(nullptr); }

}  // namespace pellux
