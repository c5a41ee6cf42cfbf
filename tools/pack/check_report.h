#pragma once
// Warnings of the checks a command makes before it writes anything: printed
// to standard error as "pellux-pack: warning: ...", or, under --strict,
// printed and then turned into a refusal.
#include <string>

namespace pellux {

class TCheckReport {
public:
  explicit TCheckReport(bool strict) : strict_(strict) {}
  void Warn(const std::string& text);
  // Under --strict, a std::runtime_error when anything was warned about.
  void Finish() const;
  int Warnings() const { return warnings_; }

private:
  bool strict_;
  int warnings_ = 0;
};

}  // namespace pellux
