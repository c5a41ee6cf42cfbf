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

class TMixer;

class TPacedSilentOutput {
public:
  explicit TPacedSilentOutput(std::shared_ptr<TMixer> mixer);
  // Its thread has ended when this returns.
  ~TPacedSilentOutput();
  TPacedSilentOutput(const TPacedSilentOutput&) = delete;
  TPacedSilentOutput& operator=(const TPacedSilentOutput&) = delete;

private:
  void Run();
  std::shared_ptr<TMixer> mixer_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace platform_sound

}  // namespace pellux
