#pragma once
// Small helpers for the commands' argument lists: options as "--opt value" or
// "--opt=value", "--" ends the options, "-" alone is an ordinary argument.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/pack/command.h"

namespace pellux {

class TArgCursor {
public:
  explicit TArgCursor(const std::vector<std::string>& args) : args_(args) {}
  bool done();
  // The next argument; for "--opt=value" that is "--opt", the value waiting
  // for value(). A flag that was given a value is a UsageError.
  std::string next();
  // Whether the argument next() returned is an operand rather than an option.
  bool positional() const { return positional_; }
  // The value of the option just read: after its '=' or the next argument.
  std::string value(const std::string& option);

private:
  void refuseUnusedValue();

  const std::vector<std::string>& args_;
  size_t index_ = 0;
  bool optionsEnded_ = false;
  bool positional_ = false;
  std::string lastOption_;
  std::optional<std::string> inlineValue_;
};

// The arguments of a command that takes operands and no options.
std::vector<std::string> OperandsOnly(const std::vector<std::string>& args);

// Parses a whole decimal number within [low, high]; a UsageError otherwise.
long long ParseInteger(const std::string& text, long long low, long long high, const std::string& what);

}  // namespace pellux
