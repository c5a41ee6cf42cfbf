#pragma once
// Frame pixel buffers kept while a picture is read: a buffer a frame gives
// up (the frames a read replaces, a compact frame's decoded pixels) serves
// the next frame, instead of going back to the system and coming again as
// fresh pages to fault in. Thread-safe.
#include <cstdint>
#include <map>
#include <mutex>

#include "gif/gif_subimage.h"

namespace pellux {

class TPixelBufferPool {
public:
  // A zero-filled buffer of at least `bytes` from the kept ones, or null.
  TPixelBuffer TakeZeroed(int64_t bytes);
  // Keeps `pixels` (of `bytes`) for a later TakeZeroed.
  void Give(TPixelBuffer pixels, int64_t bytes);
  // Frees every kept buffer.
  void Clear();

private:
  std::mutex lock_;
  std::multimap<int64_t, TPixelBuffer> spares_;  // by size
};

}  // namespace pellux
