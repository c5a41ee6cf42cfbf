/*
 * Gives both hooks a working default, so the archive component also runs without an application
 * around it.
 */
#include "archive/archive_host.h"

#include <cstdio>

namespace pellux {

TArchiveHost::TArchiveHost()
    : ShowErrorDialog([](const std::string& caption, const std::string& text) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
      }),
      ProcessMessages([] {}) {}

}  // namespace pellux
