#pragma once
// Row access to bitmaps: the writer assembles an uncompressed bitmap image in
// memory and loads it into its bitmap in one go; the reader converts an
// existing bitmap to a pixel format and hands out its rows.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gdi/bitmap.h"

namespace pellux {

class TDIB {
public:
  TDIB(TBitmap& bitmap, TPixelFormat format) : TargetBitmap(bitmap), TargetFormat(format) {}
  virtual ~TDIB() = default;
  TDIB(const TDIB&) = delete;
  TDIB& operator=(const TDIB&) = delete;

  // Address of image row `row`, row 0 being the top one.
  virtual uint8_t* RowAddress(int row) = 0;

  TBitmap& TargetBitmap;
  const TPixelFormat TargetFormat;
};

class TDIBWriter final : public TDIB {
public:
  static constexpr int kFileHeaderSize = 14;
  static constexpr int kInfoHeaderSize = 40;

  // Formats pf8bit (with the palette's entries as colour table) and pf24bit
  // only: "Unsupported PixelFormat"; width or height 0: "Invalid image
  // dimensions". A positive height stores the rows bottom-up. Nothing is
  // allocated until the first row is asked for.
  TDIBWriter(TBitmap& bitmap, TPixelFormat format, int width, int height, HPALETTE palette);
  // Loads what was assembled when Commit was not called (a failing load
  // then leaves the bitmap as it was), and releases the blocks.
  ~TDIBWriter() override;

  uint8_t* RowAddress(int row) override;
  // Loads the assembled image into the bitmap and releases the blocks;
  // nothing happens when no row was ever asked for.
  void Commit();

  int InfoSize() const { return infoSize_; }
  int64_t PixelSize() const { return pixelSize_; }
  int64_t RowStride() const;
  int DIBWidth() const { return width_; }
  int DIBHeight() const { return height_; }
  // The whole image as it would be loaded (file header, info, rows).
  std::vector<uint8_t> ImageBytes() const;

private:
  void allocateBlocks();
  void releaseBlocks();

  HPALETTE sourcePalette_;
  int width_;
  int height_;
  int infoSize_ = 0;
  int64_t pixelSize_ = 0;
  struct FreeDeleter {
    void operator()(uint8_t* p) const noexcept { std::free(p); }
  };
  // File header, info header with colour table, rows: one zero-filled block.
  std::unique_ptr<uint8_t, FreeDeleter> image_;
};

class TDIBReader final : public TDIB {
public:
  // Converts the bitmap to `format` first.
  TDIBReader(TBitmap& bitmap, TPixelFormat format);
  // "Scan line index out of range" outside the bitmap.
  uint8_t* RowAddress(int row) override { return TargetBitmap.ScanLine(row); }
};

}  // namespace pellux
