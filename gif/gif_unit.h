#pragma once
// Routines shared by the whole GIF unit: its exception, exact reads, colour
// table sizes, row alignment and the colour cube palette.
#include <cstdint>
#include <string>

#include "platform/core/errors.h"
#include "platform/core/streams.h"
#include "platform/gdi/palette.h"
#include "platform/os/error_text.h"

namespace pellux {

class GIFException : public EInvalidGraphic {
public:
  using EInvalidGraphic::EInvalidGraphic;
};

[[noreturn]] void RaiseGIFError(const std::string& message);

// The most pixels a logical screen or a frame may have. Ten bytes of a GIF
// can ask for 65535 x 65535; a canvas of this many pixels already takes
// 256 MB at 4 bytes a pixel.
inline constexpr int64_t kMaxCanvasPixels = int64_t{1} << 26;
// Raises "<what> of W x H pixels is larger than ..." past kMaxCanvasPixels.
void CheckCanvasSize(const char* what, int width, int height);

// Reads exactly `count` bytes; fewer raise "Premature end of data".
void ReadExact(TStream& stream, void* buffer, int64_t count);
// One byte; 0 when none can be read.
uint8_t ReadByte(TStream& stream);
// One byte; false when none could be read (the byte is then 0).
bool TryReadByte(TStream& stream, uint8_t& value);
void WriteByte(TStream& stream, uint8_t value);

// 0 for 0 colours, else the smallest b >= 1 with 2^b >= count.
int BitsForColors(int count);
// Bytes of a row of `width` pixels of `bits` each, padded to `alignment` bits.
int64_t AlignedRowBytes(int64_t width, int bits, int alignment);

// A 216-entry palette of the colour cube, 6 levels per channel; entry
// r*36 + g*6 + b. The caller owns the handle.
HPALETTE CreateColorCubePalette();

// After a failing system call: EOutOfResources with the system's text.
inline void CheckGdiCall(bool ok) { CheckSystemCall(ok); }

// Base of everything that can report a warning or a progress step: items,
// lists, colour tables and the picture.
class TGIFObject {
public:
  TGIFObject() = default;
  virtual ~TGIFObject() = default;
  TGIFObject(const TGIFObject&) = delete;
  TGIFObject& operator=(const TGIFObject&) = delete;
};

// Little-endian helpers for the fixed layouts of the stream.
inline uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace pellux
