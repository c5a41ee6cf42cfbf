#pragma once
// RGB pictures to the Y'CbCr planes video encoders take: the BT.709 matrix,
// limited range (Y' 16-235, Cb and Cr 16-240), rounded to nearest. 4:2:0
// chroma is sited as H.264 and VP9 assume without being told (co-sited with
// the even columns, between the two rows). The picture is padded on the
// right and at the bottom with a background colour to the planes' size.
#include <cstdint>

namespace pellux {

struct TYuvPlanes {
  int width = 0, height = 0;  // the luma plane; at least the picture's size
  bool fullChroma = false;    // 4:4:4; else 4:2:0 (width and height even)
  uint8_t* planes[3] = {};    // Y', Cb, Cr
  int strides[3] = {};        // bytes from one row to the next
};

// `pixels` are 0x00RRGGBB, `width` x `height`, row-major, top row first.
// Rows [firstRow, endRow) of the planes are written (even bounds for
// 4:2:0), so that parts of one picture can be converted side by side.
void ConvertToBt709(const uint32_t* pixels, int width, int height, uint32_t background, const TYuvPlanes& out,
                    int firstRow, int endRow);

inline void ConvertToBt709(const uint32_t* pixels, int width, int height, uint32_t background,
                           const TYuvPlanes& out) {
  ConvertToBt709(pixels, width, height, background, out, 0, out.height);
}

}  // namespace pellux
