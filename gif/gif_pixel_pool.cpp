#include "gif/gif_pixel_pool.h"

#include <cstring>
#include <utility>

namespace pellux {

TPixelBuffer TPixelBufferPool::TakeZeroed(int64_t bytes) {
  TPixelBuffer pixels;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = spares_.lower_bound(bytes);
    // A much larger buffer would hold memory the frame does not need.
    if (it == spares_.end() || it->first > 2 * bytes) return nullptr;
    pixels = std::move(it->second);
    spares_.erase(it);
  }
  std::memset(pixels.get(), 0, static_cast<size_t>(bytes));
  return pixels;
}

void TPixelBufferPool::Give(TPixelBuffer pixels, int64_t bytes) {
  if (!pixels || bytes <= 0) return;
  std::lock_guard<std::mutex> hold(lock_);
  spares_.emplace(bytes, std::move(pixels));
}

void TPixelBufferPool::Clear() {
  std::multimap<int64_t, TPixelBuffer> freed;
  {
    std::lock_guard<std::mutex> hold(lock_);
    freed.swap(spares_);
  }
}

}  // namespace pellux
