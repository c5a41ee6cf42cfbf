/*
 * Turns errno into its message text, or an empty string when it is zero or the lookup fails.
 */
#include <cerrno>
#include <cstring>

#include "platform/core/errors.h"

namespace pellux {

std::string LastSystemErrorText() {
  int code = errno;
  if (code == 0) return {};
  char buffer[256] = {};
  if (strerror_s(buffer, sizeof buffer, code) != 0) return {};
  return buffer;
}

}  // namespace pellux
