#pragma once
// The in-memory bitmap image ("BM" file layout): read with every size
// checked against the bytes there are, written as uncompressed rows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/surface.h"

namespace pellux {

struct DecodedBitmapImage {
  int width = 0;
  int height = 0;  // always positive here
  int bitsPerPixel = 0;
  std::vector<RGBQUAD> colorTable;  // as stored, up to 2^bits entries
  std::vector<uint8_t> rows;        // top row first, each padded to 4 bytes
  // Where the rows are in the image read (each padded to 4 bytes).
  size_t pixelOffset = 0;
  bool topDown = false;
};

// Uncompressed images of 1, 8, 24 or 32 bits, rows bottom-up (positive
// height) or top-down (negative height). Anything else raises
// EInvalidGraphic "Bitmap image is not valid".
DecodedBitmapImage DecodeBitmapImage(const uint8_t* data, size_t size);
// The same checks, leaving `rows` empty: the caller copies them from the
// image (pixelOffset, topDown) where it keeps them.
DecodedBitmapImage DecodeBitmapImageHeader(const uint8_t* data, size_t size);

// Rows bottom-up, with the whole colour table of 1- and 8-bit images.
std::vector<uint8_t> EncodeBitmapImage(const BitmapObject& bitmap);

}  // namespace pellux
