// The private copy 'preview' and 'view' show: made in a folder of its own,
// run, waited for, and removed with everything the viewer left in it.
#include "tools/pack/private_viewer_run.h"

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

#include "platform/os/services.h"
#include "tools/lib/interrupt_cleanup.h"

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

struct TForwardedSignals {
  TForwardedSignals() {
    struct sigaction action {};
    action.sa_handler = passOn;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &action, &previous[i]);
  }
  ~TForwardedSignals() {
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

  TForwardedSignals forwarding;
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

}  // namespace

int ShowInPrivateViewerCopy(const std::vector<uint8_t>& viewer, const std::vector<TPayloadSectionData>& sections) {
  TPrivateTempDir folder;
  if (folder.Path().empty()) throw std::runtime_error("cannot make a private temporary folder");
  // Interrupted while the copy is made, the folder goes too.
  const TInterruptCleanupOfFolder interrupted(folder.Path());
#ifdef _WIN32
  const std::string show = folder.Path() + "preview.exe";
#else
  const std::string show = folder.Path() + "preview";
#endif
  WriteViewerCopy(viewer, show, sections);
  return RunAndWait(show, folder.Path() + "tmp");
}

}  // namespace pellux
