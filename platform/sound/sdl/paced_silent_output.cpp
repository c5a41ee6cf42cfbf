#include "platform/sound/sdl/paced_silent_output.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/sound/sdl/mixer.h"
#include "platform/sound/sdl/sdl_sound.h"

namespace pellux {

namespace platform_sound {

namespace {
// About what a device's period would be; sounds end within this of their time.
constexpr auto kPeriod = std::chrono::milliseconds(10);
constexpr size_t kMaxChunk = 4096;
}  // namespace

TPacedSilentOutput::TPacedSilentOutput(std::shared_ptr<TMixer> mixer)
    : mixer_(std::move(mixer)), thread_([this] { Run(); }) {}

TPacedSilentOutput::~TPacedSilentOutput() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void TPacedSilentOutput::Run() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::vector<float> discard(kMaxChunk * 2);
  int64_t rendered = 0;
  std::unique_lock<std::mutex> hold(lock_);
  while (!stop_) {
    wake_.wait_for(hold, kPeriod, [this] { return stop_; });
    if (stop_) break;
    int64_t elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    int64_t due = elapsed * kOutputRate / 1000000;
    hold.unlock();
    while (rendered < due) {
      size_t chunk = static_cast<size_t>(std::min<int64_t>(due - rendered, kMaxChunk));
      mixer_->Render(discard.data(), chunk);
      rendered += static_cast<int64_t>(chunk);
    }
    hold.lock();
  }
}

}  // namespace platform_sound

}  // namespace pellux
