// The bitmap keeps one pixel store for its whole life (resizes and loads
// reshape it in place), selected into its canvas's context, so the handle
// and the canvas handed out stay valid.
#include "platform/gdi/bitmap.h"

#include <cstring>

#include "platform/core/errors.h"
#include "platform/core/zero_bytes.h"
#include "platform/gdi/bitmap_image.h"
#include "platform/os/error_text.h"

namespace pellux {

namespace {
// A 256-entry table: 216 colours with six levels per channel in steps of 51, then 40 greys. Blue
// varies fastest, so a colour's index is r * 36 + g * 6 + b.
std::vector<RGBQUAD> cubeWithGreys() {
  std::vector<RGBQUAD> table;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) table.push_back(RGBQUAD{uint8_t(b * 51), uint8_t(g * 51), uint8_t(r * 51), 0});
  while (table.size() < 256) {
    // Spreads the greys from 0 to 255: entry 216 gives 0, entry 217 gives 6 and entry 255 gives
    // 255.
    uint8_t v = uint8_t((table.size() - 216) * 255 / 39);
    table.push_back(RGBQUAD{v, v, v, 0});
  }
  return table;
}

// Every pixel as StoreColor would set it (8, 24 or 32 bits), a row at a
// time: the colour's bytes, and for 8 bits its nearest table entry, are
// worked out once. Row padding is left as it is.
void fillWithColor(TBitmapObject& pixels, COLORREF color) {
  const int width = pixels.Width(), height = pixels.Height();
  if (width <= 0 || height <= 0) return;
  pixels.StoreColor(0, 0, color);
  const size_t pixelBytes = size_t(pixels.BitsPerPixel()) / 8;
  uint8_t* first = pixels.Row(0);
  for (int x = 1; x < width; ++x) std::memcpy(first + size_t(x) * pixelBytes, first, pixelBytes);
  for (int y = 1; y < height; ++y) std::memcpy(pixels.Row(y), first, size_t(width) * pixelBytes);
}

// An unsupported format throws here, before SetPixelFormat has changed anything.
int bitsOf(TPixelFormat format) {
  switch (format) {
    case pf1bit: return 1;
    case pf8bit: return 8;
    case pf24bit: return 24;
    case pfDevice:
    case pf32bit: return 32;
    default: throw EInvalidGraphic("Unsupported pixel format");
  }
}
}  // namespace

TBitmap::TBitmap() {
  bitmap_ = HandleCast<HBITMAP>(RegisterGdiObject(std::make_unique<TBitmapObject>(0, 0, 32)));
  HDC dc = CreateCompatibleDC(nullptr);
  CheckSystemCall(dc != nullptr);
  SelectObject(dc, bitmap_);
  canvas_.reset(new TCanvas(dc));
  canvas_->OnChange = [this] { canvasChanged(); };
}

TBitmap::~TBitmap() {
  canvas_.reset();  // deselects the pixels
  DeleteObject(bitmap_);
  dropPalette();
}

TBitmapObject* TBitmap::image() const { return LookupGdiObjectAs<TBitmapObject>(bitmap_); }

int TBitmap::GetWidth() const { return image()->Width(); }
int TBitmap::GetHeight() const { return image()->Height(); }
bool TBitmap::GetEmpty() const { return GetWidth() == 0 || GetHeight() == 0; }
TPixelFormat TBitmap::PixelFormat() const {
  switch (image()->BitsPerPixel()) {
    case 1: return pf1bit;
    case 8: return pf8bit;
    case 24: return pf24bit;
    // A bitmap set to pfDevice is stored with 32 bits and reads back as pf32bit.
    default: return pf32bit;
  }
}

void TBitmap::canvasChanged() { Changed(); }

void TBitmap::dropPalette() {
  if (palette_) {
    // The stock palette takes the place of ours first, so that the one being deleted is no longer
    // selected in the canvas.
    SelectPalette(canvas_ ? canvas_->Handle() : nullptr, GetStockPalette(), false);
    DeleteObject(palette_);
    palette_ = nullptr;
  }
}

void TBitmap::paletteFromTable() {
  dropPalette();
  const auto& table = image()->colorTable;
  if (table.empty()) return;
  std::vector<PALETTEENTRY> entries;
  // Table entries hold blue first and palette entries red first, so the fields are matched by
  // name.
  for (const RGBQUAD& q : table) entries.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
  palette_ = CreatePalette(entries.data(), int(entries.size()));
  if (palette_ && canvas_) SelectPalette(canvas_->Handle(), palette_, false);
}

void TBitmap::replace(int width, int height, int bpp, const std::vector<RGBQUAD>& table) {
  if (width < 0 || height < 0 || int64_t(TBitmapObject::StrideFor(width, bpp)) * height > (int64_t(1) << 30))
    throw EOutOfResources(SOutOfResources);
  TBitmapObject* pixels = image();
  try {
    pixels->Reset(width, height, bpp);
  } catch (const std::bad_alloc&) {
    pixels->Reset(0, 0, bpp);
    throw EOutOfMemory(SOutOfMemory);
  }
  if (!table.empty() && !pixels->colorTable.empty()) {
    std::fill(pixels->colorTable.begin(), pixels->colorTable.end(), RGBQUAD{0, 0, 0, 0});
    std::copy_n(table.begin(), std::min(table.size(), pixels->colorTable.size()), pixels->colorTable.begin());
  }
}

void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0), height = std::max(height, 0);
  if (width == GetWidth() && height == GetHeight()) return;
  std::unique_ptr<TBitmapObject> kept = image()->Clone();  // the pixels that stay
  const TBitmapObject& old = *kept;
  replace(width, height, old.BitsPerPixel(), old.colorTable);
  TBitmapObject* pixels = image();
  if (pixels->BitsPerPixel() == 1)
    for (int y = 0; y < height; ++y) std::memset(pixels->Row(y), 0xFF, size_t(pixels->Stride()));
  else
    fillWithColor(*pixels, 0xFFFFFF);
  int keepRows = std::min(height, old.Height());
  size_t keepBytes = std::min(size_t(width), size_t(old.Width())) * size_t(old.BitsPerPixel()) / 8;
  if (keepBytes > 0)
    for (int y = 0; y < keepRows; ++y) std::memcpy(pixels->Row(y), old.Row(y), keepBytes);
  if (old.BitsPerPixel() == 1)
    for (int y = 0; y < keepRows; ++y)
      for (int x = int(keepBytes) * 8; x < std::min(width, old.Width()); ++x) pixels->SetBit(x, y, old.BitAt(x, y));
  Changed();
}

void TBitmap::SetSizeToOverwrite(int width, int height) {
  width = std::max(width, 0), height = std::max(height, 0);
  const std::vector<RGBQUAD> table = image()->colorTable;
  replace(width, height, image()->BitsPerPixel(), table);
  Changed();
}

void TBitmap::SetWidth(int width) { SetSize(width, GetHeight()); }
void TBitmap::SetHeight(int height) { SetSize(GetWidth(), height); }

void TBitmap::LoadFromStream(TStream& stream) {
  // Takes everything from the current position to the end of the stream.
  int64_t size = stream.Size() - stream.Position();
  if (size < 0 || size > (int64_t(1) << 31)) throw EInvalidGraphic("Bitmap image is not valid");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  stream.ReadBuffer(bytes.data(), static_cast<long long>(bytes.size()));
  LoadFromMemory(bytes.data(), bytes.size());
}

void TBitmap::LoadFromMemory(const uint8_t* data, size_t size) {
  DecodedBitmapImage decoded = DecodeBitmapImage(data, size);
  replace(decoded.width, decoded.height, decoded.bitsPerPixel, decoded.colorTable);
  TBitmapObject* pixels = image();
  // The new pixels are zero: zero rows need no copy.
  for (int y = 0; y < decoded.height; ++y)
    if (!AllZeroBytes(decoded.Row(y), size_t(decoded.stride)))
      std::memcpy(pixels->Row(y), decoded.Row(y), size_t(decoded.stride));
  if (decoded.bitsPerPixel <= 8)
    paletteFromTable();
  else
    dropPalette();
  PaletteModified = palette_ != nullptr;
  Changed();
}

void TBitmap::LoadIndexedRows(int width, int height, const std::vector<RGBQUAD>& table,
                              const std::function<void(int row, uint8_t* pixels)>& fillRow) {
  replace(width, height, 8, table);
  TBitmapObject* pixels = image();
  for (int y = 0; y < height; ++y) fillRow(y, pixels->Row(y));
  paletteFromTable();
  PaletteModified = palette_ != nullptr;
  Changed();
}

void TBitmap::SaveToStream(TStream& stream) {
  std::vector<uint8_t> bytes = EncodeBitmapImage(*image());
  stream.WriteBuffer(bytes.data(), static_cast<long long>(bytes.size()));
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) { canvas.StretchDraw(rect, this); }

// Hands out the bitmap's own handle, which a later load or palette change deletes.
HPALETTE TBitmap::GetPalette() { return palette_; }

void TBitmap::SetPalette(HPALETTE palette) {
  // Also keeps the bitmap from deleting the very palette it is about to copy.
  if (palette == palette_) return;
  unsigned count = GetPaletteEntries(palette, 0, 0, nullptr);
  dropPalette();
  if (count > 0) {
    // The entries go into a palette of our own; the caller keeps the one passed in. Pixel indices
    // stay as they are, so an 8-bit picture changes colour with its table.
    std::vector<PALETTEENTRY> entries(count);
    GetPaletteEntries(palette, 0, count, entries.data());
    palette_ = CreatePalette(entries.data(), int(count));
    auto& table = image()->colorTable;
    for (size_t i = 0; i < table.size(); ++i)
      table[i] = i < count ? RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0} : RGBQUAD{};
    if (palette_) SelectPalette(canvas_->Handle(), palette_, false);
  }
  PaletteModified = true;
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  int bpp = bitsOf(format);
  TBitmapObject* pixels = image();
  if (bpp == pixels->BitsPerPixel()) return;
  std::unique_ptr<TBitmapObject> kept = pixels->Clone();
  const TBitmapObject& old = *kept;
  std::vector<RGBQUAD> table;
  if (bpp == 8) table = old.colorTable.size() == 256 ? old.colorTable : (palette_ ? std::vector<RGBQUAD>{} : cubeWithGreys());
  if (bpp == 8 && table.empty()) {  // the palette's entries become the table
    std::vector<PALETTEENTRY> entries(GetPaletteEntries(palette_, 0, 0, nullptr));
    GetPaletteEntries(palette_, 0, unsigned(entries.size()), entries.data());
    for (const auto& e : entries) table.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
  }
  replace(old.Width(), old.Height(), bpp, table);
  pixels = image();
  for (int y = 0; y < old.Height(); ++y)
    for (int x = 0; x < old.Width(); ++x) pixels->StoreColor(x, y, old.ColorAt(x, y));
  if (bpp <= 8) paletteFromTable();
  Changed();
}

void TBitmap::Assign(const TBitmap& source) {
  if (&source == this) return;
  const TBitmapObject* from = source.image();
  replace(from->Width(), from->Height(), from->BitsPerPixel(), from->colorTable);
  if (from->Height() > 0 && from->Stride() > 0) std::memcpy(image()->Row(0), from->Row(0), size_t(from->Stride()) * from->Height());
  if (source.palette_)
    SetPalette(source.palette_);
  else
    dropPalette();
  Changed();
}

// The pointer leads straight into the store: writes through it send no change notice, and it
// should not be kept across a resize or load.
uint8_t* TBitmap::ScanLine(int row) {
  if (row < 0 || row >= GetHeight()) throw EInvalidGraphicOperation("Scan line index out of range");
  return image()->Row(row);
}

}  // namespace pellux
