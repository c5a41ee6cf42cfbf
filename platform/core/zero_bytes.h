#pragma once
// Whether a run of bytes is all zero. Copies into memory the system handed
// out zero-filled skip such runs, so pages nobody wrote stay unmapped.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pellux {

inline bool AllZeroBytes(const uint8_t* bytes, size_t count) {
  return count == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, count - 1) == 0);
}

}  // namespace pellux
