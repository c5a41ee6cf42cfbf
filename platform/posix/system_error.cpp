#include <cerrno>
#include <cstring>

#include "platform/core/errors.h"

namespace pellux {

std::string LastSystemErrorText() {
  int code = errno;
  if (code == 0) return {};
  char buffer[256] = {};
  // GNU strerror_r may return a static string rather than fill the buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return message ? message : "";
}

}  // namespace pellux
