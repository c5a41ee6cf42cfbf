#pragma once
// Stands in for the audio device where no audio library is installed: pulls
// the mixer at the output rate on the wall clock and drops the samples, so
// every sound's time advances as if it were heard.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace pellux {

namespace platform_sound {

class Mixer;

class PacedSilentOutput {
public:
  explicit PacedSilentOutput(std::shared_ptr<Mixer> mixer);
  // Its thread has ended when this returns.
  ~PacedSilentOutput();
  PacedSilentOutput(const PacedSilentOutput&) = delete;
  PacedSilentOutput& operator=(const PacedSilentOutput&) = delete;

private:
  void Run();
  std::shared_ptr<Mixer> mixer_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace platform_sound

}  // namespace pellux
