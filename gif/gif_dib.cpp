/*
 * Builds a complete BMP image in memory and loads it into a bitmap in one go. The first RowAddress
 * call allocates headers, colour table and zeroed rows; callers write pixels through the returned
 * pointers, and Commit or the destructor hands the block to the bitmap. A writer that never had a
 * row requested leaves the bitmap untouched. The reader side only sets the bitmap's pixel format.
 */
#include "gif/gif_dib.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "gif/gif_render_strings.h"
#include "gif/gif_unit.h"
#include "platform/core/streams.h"

namespace pellux {

namespace {
void putLE16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void putLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
int bitsOf(TPixelFormat format) { return format == pf8bit ? 8 : 24; }
}  // namespace

// Negative sizes are accepted: a negative height means rows stored top-down.
TDIBWriter::TDIBWriter(TBitmap& bitmap, TPixelFormat format, int width, int height, HPALETTE palette)
    : TDIB(bitmap, format), sourcePalette_(palette), width_(width), height_(height) {
  if (format != pf8bit && format != pf24bit) RaiseGIFError(gif_render_strings::sUnsupportedPixelFormat);
  if (width == 0 || height == 0) RaiseGIFError(gif_render_strings::sInvalidDimensions);
}

// An exception must not leave a destructor, so a failed load is swallowed here. Call Commit
// directly to see the error.
TDIBWriter::~TDIBWriter() {
  if (!image_) return;
  try {
    Commit();
  } catch (...) {
    // The bitmap keeps its old image; the blocks go below.
  }
  releaseBlocks();
}

// Rows are padded to 32 bits, as BMP requires: 5 pixels at 24 bits need 15 bytes and take 16.
int64_t TDIBWriter::RowStride() const { return AlignedRowBytes(width_ < 0 ? -int64_t(width_) : width_, bitsOf(TargetFormat), 32); }

void TDIBWriter::releaseBlocks() { image_.reset(); }

void TDIBWriter::allocateBlocks() {
  releaseBlocks();
  infoSize_ = TargetFormat == pf8bit ? kInfoHeaderSize + 256 * 4 : kInfoHeaderSize;
  const int64_t rows = height_ < 0 ? -int64_t(height_) : height_;
  pixelSize_ = RowStride() * rows;
  // The whole image must stay addressable as one loadable block.
  const int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) - kFileHeaderSize - infoSize_;
  if (pixelSize_ <= 0 || pixelSize_ > limit) throw EOutOfMemory(gif_render_strings::sDIBAllocation);
  // Zero-filled by the system: rows left zero cost no memory, here and in
  // the bitmap they are loaded into.
  const int64_t total = kFileHeaderSize + infoSize_ + pixelSize_;
  image_.reset(static_cast<uint8_t*>(std::calloc(size_t(total), 1)));
  if (!image_) throw EOutOfMemory(gif_render_strings::sDIBAllocation);
  uint8_t* file = image_.get();
  putLE16(file, 0x4D42);
  putLE32(file + 2, uint32_t(total));
  putLE32(file + 10, uint32_t(kFileHeaderSize + infoSize_));
  uint8_t* info = file + kFileHeaderSize;
  putLE32(info + 0, kInfoHeaderSize);
  putLE32(info + 4, uint32_t(width_));
  putLE32(info + 8, uint32_t(height_));
  putLE16(info + 12, 1);
  putLE16(info + 14, uint32_t(bitsOf(TargetFormat)));
  if (TargetFormat == pf8bit) {
    // The first call, with no buffer, only asks for the number of entries; the cap keeps the
    // second within the array.
    unsigned n = sourcePalette_ ? GetPaletteEntries(sourcePalette_, 0, 0, nullptr) : 0;
    if (n > 256) n = 256;
    PALETTEENTRY entries[256] = {};
    if (n > 0) n = GetPaletteEntries(sourcePalette_, 0, n, entries);
    for (unsigned i = 0; i < n; ++i) {
      uint8_t* quad = info + kInfoHeaderSize + i * 4;
      quad[0] = entries[i].peBlue;
      quad[1] = entries[i].peGreen;
      quad[2] = entries[i].peRed;
      quad[3] = 0;
    }
    // The table is declared with 256 entries however few the palette has, matching the space
    // reserved in infoSize_; the next field holds the number actually filled.
    putLE32(info + 32, 256);
    putLE32(info + 36, n);
  }
}

uint8_t* TDIBWriter::RowAddress(int row) {
  if (!image_) allocateBlocks();
  if (!image_) RaiseGIFError(gif_render_strings::sNoDIB);
  const int rows = height_ < 0 ? -height_ : height_;
  if (row < 0 || row >= rows) throw EInvalidGraphicOperation(gif_render_strings::sScanLineRange);
  GdiFlush();
  // Row 0 is the top row for callers. With height 4 it is stored last, at index 3; with height -4
  // it is stored first.
  const int64_t index = height_ > 0 ? int64_t(height_) - 1 - row : row;
  return image_.get() + kFileHeaderSize + infoSize_ + index * RowStride();
}

std::vector<uint8_t> TDIBWriter::ImageBytes() const {
  if (!image_) return {};
  return std::vector<uint8_t>(image_.get(), image_.get() + kFileHeaderSize + infoSize_ + pixelSize_);
}

// Ownership moves out before the load, so the block is freed even if loading throws and a second
// Commit does nothing. Row pointers are invalid afterwards, and the next RowAddress starts a blank
// image.
void TDIBWriter::Commit() {
  if (!image_) return;
  std::unique_ptr<uint8_t, FreeDeleter> image = std::move(image_);
  TargetBitmap.LoadFromMemory(image.get(), size_t(kFileHeaderSize + infoSize_ + pixelSize_));
}

// Changes the caller's bitmap itself, not a copy.
TDIBReader::TDIBReader(TBitmap& bitmap, TPixelFormat format) : TDIB(bitmap, format) {
  bitmap.SetPixelFormat(format);
}

}  // namespace pellux
