#include "tools/pack/error_dialog.h"

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#else
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

extern char** environ;
#endif

namespace pellux {

#ifdef _WIN32
bool ShowErrorDialog(const std::string& title, const std::string& message) {
  auto wide = [](const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end())).wstring();
  };
  return ::MessageBoxW(nullptr, wide(message).c_str(), wide(title).c_str(), MB_OK | MB_ICONERROR) != 0;
}
#else
namespace {
// Runs a dialog program with these arguments (never through a shell: the
// message holds a file name) and waits for it; false when it could not start
// or ended with a failure of its own.
bool runDialog(std::vector<std::string> argv) {
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // zenity and kdialog end with 1 when the box is closed rather than
  // confirmed; 127 and up is a program that did not run.
  return WIFEXITED(status) && WEXITSTATUS(status) < 126;
}
}  // namespace

bool ShowErrorDialog(const std::string& title, const std::string& message) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) return false;
  return runDialog({"zenity", "--error", "--no-markup", "--title", title, "--text", message}) ||
         runDialog({"kdialog", "--title", title, "--error", message}) ||
         runDialog({"xmessage", "-center", "-title", title, "-buttons", "OK:0", "-default", "OK", message});
}
#endif

}  // namespace pellux
