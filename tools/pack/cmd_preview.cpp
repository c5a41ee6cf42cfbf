// pellux-pack preview: look at a presentation before building it. It is
// built in a private temporary folder, run, waited for, and removed.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/os.h"
#include "tools/pack/build_plan.h"
#include "tools/pack/command.h"

extern char** environ;

namespace pellux {

namespace {
std::atomic<pid_t> shownViewer{0};

// Asked to stop, pellux-pack passes it on and stays to remove the folder.
void passOn(int signal) {
  const pid_t pid = shownViewer.load();
  if (pid > 0) ::kill(pid, signal);
}

struct ForwardedSignals {
  ForwardedSignals() {
    struct sigaction action {};
    action.sa_handler = passOn;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &action, &previous[i]);
  }
  ~ForwardedSignals() {
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
  }
  static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction previous[3];
};

int run(const std::vector<std::string>& args) {
  InputFiles inputs;
  BuildPlan plan = ParseBuildArguments(args, inputs, false);
  const std::vector<uint8_t> viewer = inputs.Read(plan.viewer);
  CheckReport report(plan.strict);
  CheckBuildPlan(plan, report);

  TPrivateTempDir folder;
  if (folder.Path().empty()) throw std::runtime_error("cannot make a private temporary folder");
  const std::string show = folder.Path() + "preview";
  WriteViewerCopy(viewer, show, plan.sections);

  // The viewer's own temporary files go inside our folder too, so that
  // nothing stays even when it does not end normally.
  const std::string viewerTemp = folder.Path() + "tmp";
  if (::mkdir(viewerTemp.c_str(), 0700) != 0) throw std::runtime_error(viewerTemp + ": " + std::strerror(errno));
  std::vector<std::string> variables;
  for (char** variable = environ; *variable; ++variable)
    if (std::strncmp(*variable, "TMPDIR=", 7) != 0) variables.push_back(*variable);
  variables.push_back("TMPDIR=" + viewerTemp);
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);

  ForwardedSignals forwarding;
  std::string program = show;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  if (const int error = ::posix_spawn(&pid, show.c_str(), nullptr, nullptr, argv, environment.data()); error != 0)
    throw std::runtime_error(show + ": " + std::strerror(error));
  shownViewer = pid;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  shownViewer = 0;
  std::error_code ignored;
  std::filesystem::remove_all(viewerTemp, ignored);
  if (WIFSIGNALED(status)) throw std::runtime_error("the viewer ended by signal " + std::to_string(WTERMSIG(status)));
  if (WEXITSTATUS(status) != 0) throw std::runtime_error("the viewer ended with status " + std::to_string(WEXITSTATUS(status)));
  return 0;
}

PackCommandRegistration registration({
    "preview",
    "preview [--gif FILE] [--media ARCHIVE] [--author TEXT] [--homepage TEXT] [--viewer PATH] "
    "[--soundfont FILE.sf2] [--section KIND:FILE]... [--strict]",
    "show a presentation before building it",
    &run,
    "Makes the presentation 'build' would make from the same options, with the same\n"
    "checks, in a private temporary folder, runs it and waits until its window is\n"
    "closed, then removes the folder. Exits with 1 when the viewer does not end normally.",
});
}  // namespace

}  // namespace pellux
