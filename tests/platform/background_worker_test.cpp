// The background worker: jobs in order, waiting for one, and settling,
// which drops the jobs not begun and waits for the one under way.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <vector>

#include "platform/threads/background_worker.h"

using namespace pellux;

TEST(BackgroundWorker, RunsInOrderWaitsForATicketAndSettlesWithoutTheRest) {
  std::vector<int> ran;
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  {
    TBackgroundWorker worker;
    worker.Post([&] { throw std::runtime_error("dropped, not passed on"); });
    const uint64_t second = worker.Post([&] { ran.push_back(1); });
    worker.WaitFor(second);
    EXPECT_EQ(ran, (std::vector<int>{1}));

    worker.Post([&] {
      started.set_value();
      released.wait();
      ran.push_back(2);
    });
    const uint64_t never = worker.Post([&] { ran.push_back(3); });
    started.get_future().wait();
    auto settling = std::async(std::launch::async, [&] { worker.Settle(); });
    // Settle waits for the job under way.
    EXPECT_EQ(settling.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release.set_value();
    settling.get();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    worker.WaitFor(never);  // a dropped job counts as done
  }
}
