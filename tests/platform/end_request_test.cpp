// Ending on a signal: the handler only wakes a watcher, which asks for the
// normal close; the application then closes its main form, asks nothing
// more and runs no further loop.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#endif

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/os/termination_signals.h"
#include "platform/headless/headless_backend.h"
#include "platform/ui/controls.h"

using namespace pellux;

namespace {

// POSIX signals; on Windows the requests are console events, which a test
// run under Wine with its output in a pipe cannot raise.
#ifndef _WIN32
TEST(TerminationSignals, EachSignalReachesTheWatcherAndDefaultsComeBack) {
  std::mutex lock;
  std::condition_variable arrived;
  int calls = 0;
  {
    TTerminationSignals signals([&] {
      std::lock_guard guard(lock);
      ++calls;
      arrived.notify_all();
    });
    int expected = 0;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      ASSERT_EQ(raise(sig), 0);
      ++expected;
      std::unique_lock wait(lock);
      ASSERT_TRUE(arrived.wait_for(wait, std::chrono::seconds(10), [&] { return calls == expected; })) << sig;
      // A second signal of the same kind would take the default action.
      struct sigaction now {};
      sigaction(sig, nullptr, &now);
      EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
    }
  }
  // Without the object, the system's defaults are back.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
  }
  EXPECT_EQ(calls, 3);
}
#endif

TEST(ApplicationEnd, TerminateClosesTheMainFormAndAsksNothingMore) {
  ResetHeadless();
  {
    TForm main;
    TForm dialog;
    Application().SetMainForm(&main);
    main.Show();
    Application().Terminate();
    EXPECT_FALSE(main.Visible());
    EXPECT_EQ(Application().ShowMessageBox("Sure?", "Q", TMsgDlgKind::mtInformation, mbOKCancel), mrCancel);
    dialog.ShowModal();
    EXPECT_FALSE(dialog.Visible());
    int loops = 0;
    Headless().onLoop = [&] { return ++loops < 3; };
    Application().Run(main);
    EXPECT_EQ(loops, 0);
    EXPECT_TRUE(Headless().messages.empty());
    EXPECT_EQ(Headless().shownForms, std::vector<TForm*>{&main});
  }
  ResetHeadless();
}

}  // namespace
