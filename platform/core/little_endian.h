#pragma once
// Little-endian values read from a stream, as the payload container and the
// media packages store them.
#include <cstdint>

#include "platform/core/streams.h"

namespace pellux {

// Reads an unsigned value of 1 to 4 bytes; "Stream read error" when short.
inline uint32_t ReadLittleEndian(TStream& stream, int bytes) {
  uint8_t raw[4] = {};
  stream.ReadBuffer(raw, bytes);
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | raw[i];
  return value;
}

}  // namespace pellux
