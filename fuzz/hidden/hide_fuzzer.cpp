// Arbitrary bytes as the builder's carrier: whatever it writes must read back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/lib/hidden_writer.h"

using namespace pellux;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  hidden_writer::HideOptions options;
  static constexpr int kBits[] = {1, 2, 4, 0};  // 0: the fewest that hold the data
  options.bitsPerSample = kBits[data[0] % 4];
  options.pixelBudget = 1 << 20;
  const std::vector<uint8_t> gif(data + 1, data + size);
  const std::vector<uint8_t> hidden = {0x12, 0x34, 0x56, 0x78, 0x9A};
  try {
    // The builder reads the result back through the viewer's reader itself
    // and fails rather than return a file that does not.
    hidden_writer::HideReport report;
    hidden_writer::HideInGif(gif, hidden, options, &report);
  } catch (const hidden_writer::HideError&) {
  }
  return 0;
}
