#include "tools/pack/check_report.h"

#include <cstdio>
#include <stdexcept>

#include "tools/pack/reader_messages.h"

namespace pellux {

void TCheckReport::Warn(const std::string& text) {
  ++warnings_;
  std::fprintf(stderr, "pellux-pack: warning: %s\n", Explained(text).c_str());
}

void TCheckReport::Finish() const {
  if (strict_ && warnings_ > 0)
    throw std::runtime_error("refused under --strict: " + std::to_string(warnings_) + " warning" +
                             (warnings_ == 1 ? "" : "s") + " above; nothing was written");
}

}  // namespace pellux
