#pragma once
// The LZW decoder of a frame's image data.
#include <cstdint>

#include "platform/core/streams.h"

namespace pellux {

class TGIFSubImage;

// Fills the frame's pixel buffer from the image data at the stream's position
// (the minimum code size byte), rows in display order. Pixels the data does
// not reach keep the fill value: the transparent index when the frame is
// transparent, else 0; a zero fill is never written, so those pixels cost
// no memory. Normally leaves the stream after the data's terminator.
// Without reportWarnings the data's irregularities pass in silence (data
// decoded a second time has had its warnings already).
void DecodeFrame(TGIFSubImage& frame, TStream& stream, bool reportWarnings = true);

// Moves the rows of a buffer filled in interlaced order to display order.
void DeinterlaceRows(unsigned char* pixels, int width, int height);
// The same for a buffer whose first `delivered` bytes hold data and whose
// rest is zero; the zero rows that stay zero are not written.
void DeinterlaceDeliveredRows(unsigned char* pixels, int width, int height, int64_t delivered);

}  // namespace pellux
