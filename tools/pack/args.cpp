#include "tools/pack/args.h"

#include <cerrno>
#include <cstdlib>

namespace pellux {

long long ParseInteger(const std::string& text, long long low, long long high, const std::string& what) {
  if (text.empty()) throw UsageError{what + ": a number is needed"};
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0') throw UsageError{what + ": '" + text + "' is not a number"};
  if (value < low || value > high)
    throw UsageError{what + ": " + text + " is outside " + std::to_string(low) + ".." + std::to_string(high)};
  return value;
}

}  // namespace pellux
