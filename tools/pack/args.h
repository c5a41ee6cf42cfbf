#pragma once
// Small helpers for the commands' argument lists.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/pack/command.h"

namespace pellux {

class ArgCursor {
public:
  explicit ArgCursor(const std::vector<std::string>& args) : args_(args) {}
  bool done() const { return index_ >= args_.size(); }
  const std::string& peek() const { return args_[index_]; }
  std::string next() { return args_[index_++]; }
  // The value after an option such as "-o"; a UsageError when it is missing.
  std::string value(const std::string& option) {
    if (done()) throw UsageError{option + " needs a value"};
    return next();
  }

private:
  const std::vector<std::string>& args_;
  size_t index_ = 0;
};

// Parses a whole decimal number within [low, high]; a UsageError otherwise.
long long ParseInteger(const std::string& text, long long low, long long high, const std::string& what);

}  // namespace pellux
