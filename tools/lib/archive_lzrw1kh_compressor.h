#pragma once
// The compressing side of LZRW1KH blocks: literals, copies of 3 to 18 bytes
// up to 4095 bytes back, runs of 16 to 4111 equal bytes, and a stored block
// whenever compression does not pay.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pellux {

// Input bytes per block: a stored block of this many still fits the
// decoder's 32783-byte buffers.
inline constexpr size_t kLzrwInputBlockSize = 32768;

class TLzrw1KHCompressor {
public:
  // Reserves the hash table; ELzrw1KHCompressor "LZRW1KH : no memory for
  // HASH table" when it cannot be had.
  TLzrw1KHCompressor();

  // One block for at most kLzrwInputBlockSize bytes of `data`.
  std::vector<uint8_t> CompressBlock(const uint8_t* data, size_t size);

private:
  static constexpr size_t kHashSize = 4096;
  // Positions + 1 of the last 3-byte sequences seen; 0 means none.
  std::unique_ptr<uint16_t[]> hash_;
};

}  // namespace pellux
