#pragma once
// LZRW1KH: byte-oriented LZ77 blocks with 16-bit control words, 12-bit
// back-references and a run item. This side only decodes.
#include <cstdint>

#include "platform/core/errors.h"

namespace pellux {

class ELzrw1KHCompressor : public Exception {
public:
  using Exception::Exception;
};

// What the compressing side raises when its hash table cannot be had.
inline constexpr const char* SLzrwNoHashMemory = "LZRW1KH : no memory for HASH table";

// A block holds at most this many bytes and decodes to at most as many.
inline constexpr int kLzrwBlockLimit = 32783;
// First byte of a block whose body is the decoded bytes themselves.
inline constexpr uint8_t kLzrwStoredFlag = 0x80;

// Decodes one block of `sourceSize` bytes (flag byte included) from `source`
// into `destination`, which must hold kLzrwBlockLimit bytes, and returns the
// number of bytes written. It never fails: a malformed block decodes to wrong
// bytes. It never reads past `sourceSize` nor writes past kLzrwBlockLimit; an
// item cut off by the block end, a copy reaching before the output start, or
// an item that would overrun the output ends decoding there.
uint16_t Decompress(const uint8_t* source, uint8_t* destination, uint16_t sourceSize);

}  // namespace pellux
