#pragma once
// The font configuration is read on a thread of its own from the start of
// the program, beside the display connection and the picture's reading: it
// takes longer than either on small pictures, and the first frame needs no
// text. Whatever measures or draws text waits for it first (a wait that
// ends at once after the first few milliseconds); the menu bar shows its
// bare bar until then.
#include <functional>
#include <thread>

namespace pellux {

class TFontconfigReading {
public:
  // `whenRead` runs on the reading thread once the configuration is there.
  explicit TFontconfigReading(std::function<void()> whenRead);
  // Waits for the reading thread.
  ~TFontconfigReading();
  TFontconfigReading(const TFontconfigReading&) = delete;
  TFontconfigReading& operator=(const TFontconfigReading&) = delete;

private:
  std::thread thread_;
};

// Whether the configuration has been read in this process (it stays read).
bool FontconfigRead();
// Waits until it has been; only while a reading is under way or done.
void AwaitFontconfig();

}  // namespace pellux
