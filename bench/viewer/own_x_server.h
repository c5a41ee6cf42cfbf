// Child processes for the viewer benchmarks, and an Xvfb of their own that
// is stopped however the benchmark ends.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pellux::bench {

// Starts `args` with stdout and stderr on /dev/null; 127 is its exit code
// when it cannot be started.
inline pid_t spawnQuietly(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1), dup2(null, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// SIGTERM, two seconds' grace, then SIGKILL; always reaps.
inline void stopProcess(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// True when `program` is an executable file on PATH.
inline bool onPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t from = 0; from <= dirs.size();) {
    size_t to = dirs.find(':', from);
    if (to == std::string::npos) to = dirs.size();
    const std::string dir = to > from ? dirs.substr(from, to - from) : ".";
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    from = to + 1;
  }
  return false;
}

// An Xvfb on a display number it picks free itself (it tells the number
// through a pipe once it accepts clients), stopped when this goes.
class TOwnXServer {
public:
  explicit TOwnXServer(const std::string& screen = "1920x1200x24") {
    if (!onPath("Xvfb")) throw std::runtime_error("Xvfb is missing (Debian package xvfb)");
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("no pipe for Xvfb's display number");
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    pid_ = spawnQuietly(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
    close(fds[1]);
    const std::string number = readNumber(fds[0]);
    close(fds[0]);
    if (pid_ < 0 || number.empty()) {
      stopProcess(pid_);
      throw std::runtime_error("Xvfb did not start");
    }
    display_ = ":" + number;
  }
  ~TOwnXServer() { stopProcess(pid_); }
  TOwnXServer(const TOwnXServer&) = delete;
  TOwnXServer& operator=(const TOwnXServer&) = delete;

  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

private:
  // The digits Xvfb writes, or "" if it ends or stays silent for 20 s.
  static std::string readNumber(int fd) {
    std::string number;
    for (;;) {
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, 20000) <= 0) return "";
      char c;
      if (read(fd, &c, 1) != 1) return "";
      if (c == '\n') return number;
      if (c < '0' || c > '9' || number.size() > 8) return "";
      number += c;
    }
  }

  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace pellux::bench
