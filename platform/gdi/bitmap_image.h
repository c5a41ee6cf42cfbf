#pragma once
// The in-memory bitmap image ("BM" file layout): read with every size
// checked against the bytes there are, written as uncompressed rows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/surface.h"

namespace pellux {

// A checked view of an image in memory; the rows stay where they are.
struct DecodedBitmapImage {
  int width = 0;
  int height = 0;  // always positive here
  int bitsPerPixel = 0;
  std::vector<RGBQUAD> colorTable;  // as stored, up to 2^bits entries
  const uint8_t* pixels = nullptr;  // the stored rows
  int64_t stride = 0;               // bytes a row, padded to 4
  bool topDown = false;

  // Row y, row 0 being the top one.
  const uint8_t* Row(int y) const { return pixels + stride * (topDown ? y : height - 1 - y); }
};

// Uncompressed images of 1, 8, 24 or 32 bits, rows bottom-up (positive
// height) or top-down (negative height), all rows inside `size`. Anything
// else raises EInvalidGraphic "Bitmap image is not valid".
DecodedBitmapImage DecodeBitmapImage(const uint8_t* data, size_t size);

// Rows bottom-up, with the whole colour table of 1- and 8-bit images.
std::vector<uint8_t> EncodeBitmapImage(const TBitmapObject& bitmap);

}  // namespace pellux
