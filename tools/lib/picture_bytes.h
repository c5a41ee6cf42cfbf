#pragma once
// A GIF picture read from bytes in memory, for the commands, tests and
// benchmarks that hold a picture's bytes rather than a stream.
#include <cstdint>
#include <memory>
#include <vector>

#include "gif/gif_image.h"

namespace pellux {

// Reads as TGIFImage::LoadFromStream does (its errors propagate). `compact`
// keeps frames compressed until they are painted, as the viewer does.
std::unique_ptr<TGIFImage> ReadPicture(const std::vector<uint8_t>& bytes, bool compact = false);

}  // namespace pellux
