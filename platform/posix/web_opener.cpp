// xdg-open, spawned with an argument vector (no shell), stdio on /dev/null,
// reaped off the calling thread.
#include "platform/os/web_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "platform/core/web_address.h"

extern char** environ;

namespace pellux {

bool OpenInWebHandler(const std::string& checkedAddress) {
  // The address must come back from the check unchanged; one that the check would alter is
  // refused, not corrected.
  if (checkedAddress.empty() || CheckedWebAddress(checkedAddress) != checkedAddress) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = "xdg-open";
  std::vector<char*> argv = {program.data(), const_cast<char*>(checkedAddress.c_str()), nullptr};
  pid_t child = 0;
  // posix_spawnp looks the program up in PATH and returns its error number directly, so rc is
  // tested rather than errno.
  int rc = ::posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  // The child must be waited for or it stays a zombie, but waiting here would block the caller
  // until it ends.
  std::thread([child] {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  // True says only that the program started; its exit status is collected and dropped.
  return true;
}

}  // namespace pellux
