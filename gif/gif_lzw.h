#pragma once
// The LZW decoder of a frame's image data.
#include "platform/core/streams.h"

namespace pellux {

class TGIFSubImage;

// Fills the frame's pixel buffer from the image data at the stream's position
// (the minimum code size byte), rows in display order. Pixels the data does
// not reach keep the fill value: the transparent index when the frame is
// transparent, else 0. Normally leaves the stream after the data's
// terminator.
void DecodeFrame(TGIFSubImage& frame, TStream& stream);

// Moves the rows of a buffer filled in interlaced order to display order.
void DeinterlaceRows(unsigned char* pixels, int width, int height);

}  // namespace pellux
