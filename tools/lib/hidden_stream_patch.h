#pragma once
// Writes the remapped frames back into the GIF stream: the arranged colour
// tables, the transparent index of every graphic control extension of a
// remapped frame, and its image data re-encoded; every other byte is copied.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "tools/lib/hidden_carrier_plan.h"
#include "tools/lib/hidden_gif_blocks.h"

namespace pellux {

class TGIFImage;

namespace hidden_writer {

// `tables` are the arranged tables written (0 global, 1 + frame local);
// `frames` the new pixels of every remapped frame, in display order.
// HideError for a frame whose blocks the viewer reads differently from
// their bytes, so that rewriting them would not be faithful.
std::vector<uint8_t> RewriteStream(const std::vector<uint8_t>& gif, const GifLayout& layout, TGIFImage& picture,
                                   TCarrierPlan& plan, const std::set<int>& tables,
                                   const std::map<int, std::vector<uint8_t>>& frames);

}  // namespace hidden_writer

}  // namespace pellux
