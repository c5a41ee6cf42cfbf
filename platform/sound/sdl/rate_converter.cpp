#include "platform/sound/sdl/rate_converter.h"

#include <algorithm>

namespace pellux {

namespace platform_sound {

namespace {
constexpr size_t kReadChunk = 4096;
}

TRateConverter::TRateConverter(int inputRate, int outputRate)
    : inputRate_(static_cast<uint64_t>(inputRate)), outputRate_(static_cast<uint64_t>(outputRate)) {}

void TRateConverter::Buffer(TStereoSource& source, uint64_t lastIndex) {
  while (total_ == UINT64_MAX && base_ + frames_.size() / 2 <= lastIndex) {
    size_t old = frames_.size();
    frames_.resize(old + kReadChunk * 2);
    size_t got = source.ReadStereo(frames_.data() + old, kReadChunk);
    frames_.resize(old + got * 2);
    if (got == 0) total_ = base_ + old / 2;
  }
}

float TRateConverter::Sample(uint64_t index, int channel) const {
  if (index < base_ || index >= total_) return 0.0f;
  uint64_t at = (index - base_) * 2 + static_cast<uint64_t>(channel);
  return at < frames_.size() ? frames_[at] : 0.0f;
}

size_t TRateConverter::Render(TStereoSource& source, float* out, size_t frames) {
  if (finished_) return 0;
  if (inputRate_ == outputRate_) {
    size_t done = 0;
    while (done < frames) {
      size_t got = source.ReadStereo(out + done * 2, frames - done);
      if (got == 0) {
        finished_ = true;
        break;
      }
      done += got;
    }
    return done;
  }
  size_t done = 0;
  for (; done < frames; ++done) {
    // produced_ * inputRate_ / outputRate_ without a 128-bit product: split
    // produced_ by the output rate first (both rates are below 2^31).
    uint64_t whole = produced_ / outputRate_;
    uint64_t part = (produced_ % outputRate_) * inputRate_;
    uint64_t index = whole * inputRate_ + part / outputRate_;
    float x = static_cast<float>(static_cast<double>(part % outputRate_) / static_cast<double>(outputRate_));
    Buffer(source, index + 2);
    if (index >= total_) {
      finished_ = true;
      break;
    }
    for (int c = 0; c < 2; ++c) {
      float p0 = index > 0 ? Sample(index - 1, c) : 0.0f;
      float p1 = Sample(index, c);
      float p2 = Sample(index + 1, c);
      float p3 = Sample(index + 2, c);
      out[done * 2 + static_cast<size_t>(c)] =
          p1 + 0.5f * x * (p2 - p0 + x * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + x * (3.0f * (p1 - p2) + p3 - p0)));
    }
    ++produced_;
    // Drop what lies behind the interpolation window.
    if (index > base_ + kReadChunk + 1) {
      uint64_t drop = index - 1 - base_;
      frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(drop * 2));
      base_ += drop;
    }
  }
  return done;
}

}  // namespace platform_sound

}  // namespace pellux
