#include "tools/pack/args.h"

#include <cerrno>
#include <cstdlib>

namespace pellux {

void TArgCursor::refuseUnusedValue() {
  if (inlineValue_) throw UsageError{lastOption_ + " takes no value"};
}

bool TArgCursor::done() {
  refuseUnusedValue();
  if (!optionsEnded_ && index_ < args_.size() && args_[index_] == "--") {
    optionsEnded_ = true;
    ++index_;
  }
  return index_ >= args_.size();
}

std::string TArgCursor::next() {
  if (done()) throw UsageError{"an argument is missing"};
  std::string arg = args_[index_++];
  positional_ = optionsEnded_ || arg.size() < 2 || arg[0] != '-';
  if (positional_) return arg;
  const size_t equals = arg.find('=');
  if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
    inlineValue_ = arg.substr(equals + 1);
    arg.resize(equals);
  }
  lastOption_ = arg;
  return arg;
}

std::string TArgCursor::value(const std::string& option) {
  if (inlineValue_) {
    std::string text = std::move(*inlineValue_);
    inlineValue_.reset();
    return text;
  }
  if (index_ >= args_.size()) throw UsageError{option + " needs a value"};
  return args_[index_++];
}

std::vector<std::string> OperandsOnly(const std::vector<std::string>& args) {
  std::vector<std::string> operands;
  for (TArgCursor cursor(args); !cursor.done();) {
    std::string arg = cursor.next();
    if (!cursor.positional()) throw UsageError{"unknown option " + arg};
    operands.push_back(arg);
  }
  return operands;
}

long long ParseInteger(const std::string& text, long long low, long long high, const std::string& what) {
  if (text.empty()) throw UsageError{what + ": a number is needed"};
  // strtoll reports overflow only through errno and never clears it, so an older error would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0') throw UsageError{what + ": '" + text + "' is not a number"};
  if (value < low || value > high)
    throw UsageError{what + ": " + text + " is outside " + std::to_string(low) + ".." + std::to_string(high)};
  return value;
}

}  // namespace pellux
