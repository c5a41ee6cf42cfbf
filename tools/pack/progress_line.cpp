#include "tools/pack/progress_line.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {
long long nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

ProgressLine::ProgressLine(std::string command) : command_(std::move(command)), terminal_(::isatty(2) == 1) {}

ProgressLine::~ProgressLine() {
  if (shown_) std::fputs("\n", stderr);
}

void ProgressLine::Show(const std::string& text) {
  if (!terminal_) return;
  const long long now = nowMs();
  if (now - lastShownMs_ < 100) return;  // a redraw ten times a second is plenty
  lastShownMs_ = now;
  std::fprintf(stderr, "\r\033[Kpellux-pack: %s: %s", command_.c_str(), text.c_str());
  shown_ = true;
}
