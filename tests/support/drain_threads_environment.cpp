// Linked into test programs that start painters: before the program ends,
// finished thread objects get to run the step that frees them, so the leak
// checker sees only real leaks.
#include <gtest/gtest.h>

#include "platform/threads/thread.h"

using namespace pellux;

namespace {
class TDrainThreads : public ::testing::Environment {
public:
  void TearDown() override { WaitForThreadObjectsFreed(10000); }
};

// gtest owns registered environments.
[[maybe_unused]] ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new TDrainThreads);
}  // namespace
