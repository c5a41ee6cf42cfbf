#pragma once
// Runs pellux-pack as a user would and captures what it says.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace pellux {

struct CommandResult {
  int status = -1;
  std::string output;
  std::string errors;
};

inline std::string PackBinary() { return std::string(PELLUX_BUILD_DIR) + "/bin/pellux-pack"; }
inline std::string ViewerBinary() { return std::string(PELLUX_BUILD_DIR) + "/bin/pellux-viewer"; }

struct TempFolder {
  TempFolder() {
    char pattern[] = "/tmp/pellux-test-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path + "/" + name, std::ios::binary) << bytes;
    return path + "/" + name;
  }
  std::string path;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
  TempFolder tmp;
  std::string outPath = tmp.path + "/out", errPath = tmp.path + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  CommandResult result;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.output = ReadText(outPath);
  result.errors = ReadText(errPath);
  return result;
}

inline CommandResult RunPack(const std::vector<std::string>& args) { return RunProgram(PackBinary(), args); }

}  // namespace pellux
