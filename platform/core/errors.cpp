#include "platform/core/errors.h"

namespace pellux {

std::string FormatText(const char* pattern, const std::string& value) {
  std::string text(pattern);
  auto at = text.find("%s");
  if (at == std::string::npos) at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

void CheckListIndex(long long index, long long count) {
  if (index < 0 || index >= count)
    throw EListError(FormatText(SListIndexError, std::to_string(index)));
}

}  // namespace pellux
