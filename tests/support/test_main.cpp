// The entry of every test program: a run in which some tests were skipped
// and none failed ends with kSkippedExitCode, so CTest reports the program
// as skipped instead of passed.
#include <gtest/gtest.h>

#include "tests/support/tool_rules.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  if (failed != 0) return failed;
  return ::testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? pellux_test::kSkippedExitCode : 0;
}
