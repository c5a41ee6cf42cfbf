#pragma once
// The LZW decoder of a frame's image data.
#include <cstdint>
#include <exception>
#include <span>

#include "platform/core/streams.h"

namespace pellux {

class TGIFSubImage;

// Where a decode's irregularities go.
class TDecodeWarningSink {
public:
  virtual void Warning(const char* message) = 0;

protected:
  ~TDecodeWarningSink() = default;
};

// What a decode takes from its frame: fixed before the data is read, so the
// data can be decoded away from the frame.
struct TFrameLayout {
  int Width = 0;
  int Height = 0;
  bool Interlaced = false;
  uint8_t Fill = 0;  // for the pixels the data does not reach
  bool operator==(const TFrameLayout&) const = default;
};
TFrameLayout DecodeLayout(const TGIFSubImage& frame);

// Fills the frame's pixel buffer from the image data at the stream's position
// (the minimum code size byte), rows in display order. Pixels the data does
// not reach keep the fill value: the transparent index when the frame is
// transparent, else 0; a zero fill is never written, so those pixels cost
// no memory. Normally leaves the stream after the data's terminator.
// Without reportWarnings the data's irregularities pass in silence (data
// decoded a second time has had its warnings already).
void DecodeFrame(TGIFSubImage& frame, TStream& stream, bool reportWarnings = true);
// The same with the warnings going to `warnings` rather than the frame.
void DecodeFrame(TGIFSubImage& frame, TStream& stream, TDecodeWarningSink& warnings);
// The same for a caller that holds the stream's whole content in memory
// (`streamBytes`, as many bytes as the stream has): the data is read from
// those bytes directly, and the stream is left where it would be.
void DecodeFrame(TGIFSubImage& frame, TStream& stream, std::span<const uint8_t> streamBytes,
                 bool reportWarnings = true);
void DecodeFrame(TGIFSubImage& frame, TStream& stream, std::span<const uint8_t> streamBytes,
                 TDecodeWarningSink& warnings);

// Where a decode of bytes in memory stopped, and the error that stopped it.
struct TImageDataResult {
  int64_t End = 0;
  std::exception_ptr Error;
};
// Decodes the image data at memory[position] (the minimum code size byte)
// into `pixels`, a zero-filled buffer of Width x Height bytes, as DecodeFrame
// would for a frame of that layout. Touches nothing else, so it may run on
// any thread; `warnings` (may be null) is called on that thread.
TImageDataResult DecodeImageData(const uint8_t* memory, int64_t size, int64_t position, uint8_t* pixels,
                                 const TFrameLayout& layout, TDecodeWarningSink* warnings);

// Moves the rows of a buffer filled in interlaced order to display order.
void DeinterlaceRows(unsigned char* pixels, int width, int height);
// The same for a buffer whose first `delivered` bytes hold data and whose
// rest is zero; the zero rows that stay zero are not written.
void DeinterlaceDeliveredRows(unsigned char* pixels, int width, int height, int64_t delivered);

}  // namespace pellux
