#pragma once
// A progress line on standard error for work that takes seconds, redrawn in
// place; shown only when standard error is a terminal, quiet otherwise.
#include <string>

namespace pellux {

class TProgressLine {
public:
  explicit TProgressLine(std::string command);
  ~TProgressLine();  // erases the line
  TProgressLine(const TProgressLine&) = delete;
  TProgressLine& operator=(const TProgressLine&) = delete;

  // At most ten redraws a second; `now` shows the text whatever the time.
  void Show(const std::string& text, bool now = false);

private:
  std::string command_;
  bool terminal_;
  bool shown_ = false;
  long long lastShownMs_ = -1000;
};

}  // namespace pellux
