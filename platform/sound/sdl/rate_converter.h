#pragma once
// Sample-rate conversion of a decoded stream to the output rate, keeping the
// whole sound: the output ends only after the last input frame.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellux {

namespace platform_sound {

class TStereoSource {
public:
  virtual ~TStereoSource() = default;
  // Reads up to `frames` stereo frames (2 floats each) into `out`; returns how
  // many were read, 0 once the source has ended.
  virtual size_t ReadStereo(float* out, size_t frames) = 0;
};

class TRateConverter {
public:
  TRateConverter(int inputRate, int outputRate);
  // Writes up to `frames` output frames; fewer only at the end of the source.
  size_t Render(TStereoSource& source, float* out, size_t frames);
  bool Finished() const { return finished_; }

private:
  void Buffer(TStereoSource& source, uint64_t lastIndex);
  float Sample(uint64_t index, int channel) const;

  uint64_t inputRate_;
  uint64_t outputRate_;
  std::vector<float> frames_;  // stereo, native index base_ onwards
  uint64_t base_ = 0;
  uint64_t total_ = UINT64_MAX;  // known once the source has ended
  uint64_t produced_ = 0;
  bool finished_ = false;
};

}  // namespace platform_sound

}  // namespace pellux
