// pellux-pack preview: look at a presentation before building it. It is
// built in a private temporary folder, run, waited for, and removed.
#ifdef _WIN32
#include <process.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/services.h"
#include "tools/lib/interrupt_cleanup.h"
#include "tools/pack/about_text_checks.h"
#include "tools/pack/build_checks.h"
#include "tools/pack/build_plan.h"
#include "tools/pack/command.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace pellux {

namespace {
#ifndef _WIN32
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

// Runs the presentation and waits for it: its exit status, or 128 and the
// signal that ended it. The viewer's own temporary files go inside our
// folder too, so that nothing stays even when it does not end normally.
int RunAndWait(const std::string& show, const std::string& viewerTemp) {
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
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}
#else
// Runs the presentation and waits for it: its exit status.
int RunAndWait(const std::string& show, const std::string&) {
  const std::wstring program = std::filesystem::path(std::u8string(show.begin(), show.end())).wstring();
  const std::wstring quoted = L"\"" + program + L"\"";
  const wchar_t* argv[] = {quoted.c_str(), nullptr};
  const intptr_t status = ::_wspawnv(_P_WAIT, program.c_str(), argv);
  if (status < 0) throw std::runtime_error(show + ": " + std::strerror(errno));
  return static_cast<int>(status);
}
#endif

int run(const std::vector<std::string>& args) {
  InputFiles inputs;
  BuildPlan plan = ParseBuildArguments(args, inputs, false);
  const std::vector<uint8_t> viewer = inputs.Read(plan.viewer);
  CheckReport report(plan.strict);
  CheckViewer(viewer, plan.viewer, "", report);
  CheckAboutTextWidths(plan, viewer, report);
  CheckBuildPlan(plan, report);

  TPrivateTempDir folder;
  if (folder.Path().empty()) throw std::runtime_error("cannot make a private temporary folder");
  // Interrupted while the copy is made, the folder goes too.
  const TInterruptCleanupOfFolder interrupted(folder.Path());
#ifdef _WIN32
  const std::string show = folder.Path() + "preview.exe";
#else
  const std::string show = folder.Path() + "preview";
#endif
  WriteViewerCopy(viewer, show, plan.sections);

  const int status = RunAndWait(show, folder.Path() + "tmp");
  if (status != 0) throw std::runtime_error("the viewer ended with status " + std::to_string(status));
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
