#pragma once
// A second LZW decoder for the tests, written for reading rather than speed:
// one step per rule of the decoding, plain arrays, no fast paths. Tests run
// it beside the real decoder and compare everything a decode leaves behind.
#include <cstdint>
#include <string>
#include <vector>

#include "gif/gif_lzw.h"

namespace pellux {

struct TReferenceDecode {
  std::vector<uint8_t> Pixels;        // Width x Height, display order
  std::vector<std::string> Warnings;  // in the order they were reported
  int64_t End = 0;                    // stream position afterwards
  std::string Error;                  // the error that failed the frame, or ""
};

// Decodes the image data at data[position] (the minimum code size byte).
TReferenceDecode ReferenceDecode(const std::vector<uint8_t>& data, int64_t position, const TFrameLayout& layout);

}  // namespace pellux
