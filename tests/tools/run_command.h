#pragma once
// Runs pellux-pack as a user would and captures what it says.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pellux {

struct CommandResult {
  int status = -1;
  bool signaled = false;  // ended by a signal (status 128 + its number)
  std::string output;
  std::string errors;
};

inline std::string PackBinary() { return std::string(PELLUX_BUILD_DIR) + "/bin/pellux-pack"; }
inline std::string ViewerBinary() { return std::string(PELLUX_BUILD_DIR) + "/bin/pellux-viewer"; }

struct TTempFolder {
  TTempFolder() {
    char pattern[] = "/tmp/pellux-test-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TTempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path + "/" + name, std::ios::binary) << bytes;
    return path + "/" + name;
  }
  std::string path;
};

// A missing file reads as "", just like an empty one.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the child runs under, besides the test's own environment.
struct RunLimits {
  long fileSizeBytes = -1;  // RLIMIT_FSIZE; writes past it fail with EFBIG
  // -1 keeps the inherited mask; 0 is a real mask.
  int umask = -1;
  std::vector<std::string> environment;  // NAME=value added
  std::string input;                     // standard input's bytes

  static RunLimits FileSize(long bytes) {
    RunLimits limits;
    limits.fileSizeBytes = bytes;
    return limits;
  }
  static RunLimits Umask(int mask) {
    RunLimits limits;
    limits.umask = mask;
    return limits;
  }
  static RunLimits Input(std::string bytes) {
    RunLimits limits;
    limits.input = std::move(bytes);
    return limits;
  }
  static RunLimits Environment(std::vector<std::string> variables) {
    RunLimits limits;
    limits.environment = std::move(variables);
    return limits;
  }
};

inline CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const RunLimits& limits = {}) {
  TTempFolder tmp;
  std::string outPath = tmp.path + "/out", errPath = tmp.path + "/err", inPath = tmp.Write("in", limits.input);
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  CommandResult result;
  const pid_t pid = fork();
  if (pid == 0) {
    int in = open(inPath.c_str(), O_RDONLY), out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
        err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (limits.fileSizeBytes >= 0) {
      rlimit limit{rlim_t(limits.fileSizeBytes), rlim_t(limits.fileSizeBytes)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (limits.umask >= 0) umask(mode_t(limits.umask));
    for (const std::string& variable : limits.environment) putenv(const_cast<char*>(variable.c_str()));
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.signaled = WIFSIGNALED(status);
  }
  result.output = ReadText(outPath);
  result.errors = ReadText(errPath);
  return result;
}

inline CommandResult RunPack(const std::vector<std::string>& args, const RunLimits& limits = {}) {
  return RunProgram(PackBinary(), args, limits);
}

}  // namespace pellux
