#include "platform/x11/fontconfig_reading.h"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace pellux {

namespace {
struct ReadState {
  std::atomic<bool> read{false};
  std::mutex mutex;
  std::condition_variable changed;
};
ReadState& state() {
  static ReadState instance;
  return instance;
}
}  // namespace

TFontconfigReading::TFontconfigReading(std::function<void()> whenRead) {
  state();  // made before the thread can use it
  thread_ = std::thread([whenRead = std::move(whenRead)] {
    // A configuration that fails to load leaves the toolkit's fallbacks,
    // as it did when text was drawn first: waiters go on either way.
    FcInit();
    ReadState& s = state();
    {
      std::lock_guard lock(s.mutex);
      s.read = true;
    }
    s.changed.notify_all();
    if (whenRead) whenRead();
  });
}

TFontconfigReading::~TFontconfigReading() {
  if (thread_.joinable()) thread_.join();
}

bool FontconfigRead() { return state().read.load(std::memory_order_acquire); }

void AwaitFontconfig() {
  ReadState& s = state();
  if (s.read.load(std::memory_order_acquire)) return;
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&s] { return s.read.load(); });
}

}  // namespace pellux
