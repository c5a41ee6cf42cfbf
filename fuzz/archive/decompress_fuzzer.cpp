// One LZRW1KH block of outside bytes: the decoder must stay inside the block
// and its 32783-byte output buffer whatever the bytes say.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/lzrw1kh.h"

using namespace pellux;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return 0;
  // Exactly the block's bytes, so that a read past them is caught.
  std::vector<uint8_t> block(data, data + size);
  std::vector<uint8_t> output(kLzrwBlockLimit);
  const uint16_t written = Decompress(block.data(), output.data(), static_cast<uint16_t>(size));
  if (written > kLzrwBlockLimit) __builtin_trap();
  return 0;
}
