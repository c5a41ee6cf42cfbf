#pragma once
// pellux-pack is a set of commands; each command file registers itself.
#include <string>
#include <vector>

namespace pellux {

struct PackCommand {
  const char* name;
  const char* usage;    // one line: "build -o OUT [--gif FILE] ..."
  const char* summary;  // what it does, one sentence
  // Arguments after the command name. Returns the exit status. Errors are
  // thrown as std::exception and reported on stderr by the driver.
  int (*run)(const std::vector<std::string>& args);
  const char* help;     // full --help text of the command
};

struct TPackCommandRegistration {
  explicit TPackCommandRegistration(const PackCommand& command);
};

// Thrown for a bad command line; the driver prints it with the usage line.
struct UsageError {
  std::string message;
};

}  // namespace pellux
