#include "platform/os/error_text.h"

#include <cerrno>

#include "platform/core/errors.h"

namespace pellux {

void CheckSystemCall(bool ok) {
  if (ok) return;
  std::string text = ErrorNumberText(errno);
  throw EOutOfResources(text.empty() ? SOutOfResources : text);
}

}  // namespace pellux
