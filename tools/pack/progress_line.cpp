#include "tools/pack/progress_line.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace pellux {

namespace {
long long nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

TProgressLine::TProgressLine(std::string command) : command_(std::move(command)), terminal_(::isatty(2) == 1) {}

TProgressLine::~TProgressLine() {
  if (shown_) std::fputs("\r\033[K", stderr);  // the result is said elsewhere
}

void TProgressLine::Show(const std::string& text, bool now) {
  if (!terminal_) return;
  const long long time = nowMs();
  if (!now && time - lastShownMs_ < 100) return;
  lastShownMs_ = time;
  std::fprintf(stderr, "\r\033[Kpellux-pack: %s: %s", command_.c_str(), text.c_str());
  shown_ = true;
}

}  // namespace pellux
