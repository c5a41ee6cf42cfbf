/*
 * Turns a C runtime error number into its message, empty for 0 or on failure.
 */
#include <cstring>

#include "platform/os/error_text.h"

namespace pellux {

std::string ErrorNumberText(int code) {
  if (code == 0) return {};
  char buffer[256] = {};
  if (strerror_s(buffer, sizeof buffer, code) != 0) return {};
  return buffer;
}

}  // namespace pellux
