// The C library's error wording in a page, where strerror_r is the POSIX
// one and the page has one thread.
#include <cstring>

#include "platform/os/error_text.h"

namespace pellux {

std::string ErrorNumberText(int code) {
  if (code == 0) return {};
  const char* message = std::strerror(code);
  return message ? message : "";
}

}  // namespace pellux
