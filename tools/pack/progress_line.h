#pragma once
// A progress line on standard error for work that takes seconds, redrawn in
// place; shown only when standard error is a terminal, quiet otherwise.
#include <string>

class ProgressLine {
public:
  explicit ProgressLine(std::string command);
  ~ProgressLine();  // ends the line
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Show(const std::string& text);

private:
  std::string command_;
  bool terminal_;
  bool shown_ = false;
  long long lastShownMs_ = -1000;
};
