#pragma once
// Tests that need an installed tool (an MP3 encoder, a sound font, a built
// program): skipped where it is missing, failed where the tools are
// required (PELLUX_REQUIRE_TOOLS=1, which scripts/test sets after
// scripts/install-deps has run).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace pellux_test {

// What a test program returns when tests were skipped and none failed
// (the SKIP_RETURN_CODE its CTest entry carries).
inline constexpr int kSkippedExitCode = 77;

inline bool ToolsRequired() {
  const char* value = std::getenv("PELLUX_REQUIRE_TOOLS");
  return value && std::string(value) == "1";
}

}  // namespace pellux_test

// Use as a statement: `if (!found) SKIP_WITHOUT_TOOL("no sound font installed");`
#define SKIP_WITHOUT_TOOL(why)                                                     \
  do {                                                                             \
    if (::pellux_test::ToolsRequired()) {                                          \
      GTEST_FAIL() << why << " (required here: scripts/install-deps installs it)"; \
    }                                                                              \
    GTEST_SKIP() << why;                                                           \
  } while (false)
