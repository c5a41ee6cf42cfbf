#pragma once
// Whether a command line asks for its usage. Tools whose arguments are
// paths would otherwise take "--help" for a file name and write to it.
#include <cstring>

namespace pellux {

inline bool AsksForUsage(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  return false;
}

}  // namespace pellux
