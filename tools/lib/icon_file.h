#pragma once
// Windows icon files (.ico): every picture as a 32-bit image with its
// alpha channel and the 1-bit mask older systems draw with.
#include <cstdint>
#include <vector>

#include "platform/ui/application.h"

namespace pellux {

// The .ico bytes of the pictures, in the order given. Throws
// std::invalid_argument for a picture that no icon file holds (empty, over
// 256 pixels a side, or with the wrong number of pixels).
std::vector<uint8_t> EncodeIconFile(const std::vector<TIconImage>& pictures);

}  // namespace pellux
