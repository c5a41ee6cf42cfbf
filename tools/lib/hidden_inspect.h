#pragma once
// What a GIF's hidden header says, as the viewer reads it.
#include <cstdint>
#include <optional>
#include <vector>

namespace pellux {

namespace hidden_writer {

struct HiddenHeaderSummary {
  int packageKind = 0;
  int flags = 0;
  int32_t dataLength = 0;
  int bitsPerSample = 1;  // as the reader takes it
  int sampleBits = 0;     // the byte as stored
};

// Nothing when the viewer finds no valid hidden header (or cannot read the
// GIF at all).
std::optional<HiddenHeaderSummary> DescribeHiddenHeader(const std::vector<uint8_t>& gif);

}  // namespace hidden_writer

}  // namespace pellux
