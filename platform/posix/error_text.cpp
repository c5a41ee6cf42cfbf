#include "platform/os/error_text.h"

#include <cstring>

namespace pellux {

std::string ErrorNumberText(int code) {
  if (code == 0) return {};
  char buffer[256] = {};
  // GNU strerror_r may return a static string rather than fill the buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return message ? message : "";
}

}  // namespace pellux
