// pellux-pack: makes and examines viewer copies that carry a presentation.
#include <csignal>
#include <cstdio>
#include <exception>
#include <map>
#include <string>

#include "tools/lib/interrupt_cleanup.h"
#include "tools/pack/command.h"
#include "tools/pack/command_line.h"
#include "tools/pack/reader_messages.h"

using namespace pellux;

namespace {
// The table is made on first use because the command files register from static objects, and the
// order in which those are constructed across files is not fixed. A plain global might not exist
// yet when the first one registers.
std::map<std::string, PackCommand>& commands() {
  static std::map<std::string, PackCommand> table;
  return table;
}

void printOverview() {
  std::printf("usage: pellux-pack COMMAND [ARGS]\n\ncommands:\n");
  for (const auto& [name, command] : commands()) std::printf("  %-15s %s\n", name.c_str(), command.summary);
  std::printf("\n'pellux-pack COMMAND --help' describes one command. Exit status: 0 done, 1 failed,\n"
              "2 wrong command line, 128 + N interrupted by signal N (what it had written removed).\n");
}

constexpr const char* kVersion = "pellux-pack 1.1b (builds presentations for Pellux Executable Viewer 1.1b)";

bool isHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }
}  // namespace

TPackCommandRegistration::TPackCommandRegistration(const PackCommand& command) {
  commands()[command.name] = command;
}

int main(int argc, char** argv) {
  // A file size limit makes writes fail with EFBIG instead of ending the
  // program, so the failure is reported and the temporary file removed.
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // An interrupted command removes what it has written so far.
  InstallInterruptCleanup();
  std::vector<std::string> args = ProgramArguments(argc, argv);
  if (args.empty() || isHelp(args[0])) {
    printOverview();
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version") {
    std::printf("%s\n", kVersion);
    return 0;
  }
  auto it = commands().find(args[0]);
  if (it == commands().end()) {
    std::fprintf(stderr, "pellux-pack: unknown command '%s'\n", args[0].c_str());
    printOverview();
    return 2;
  }
  const PackCommand& command = it->second;
  args.erase(args.begin());
  for (const auto& a : args) {
    if (a == "--") break;
    if (isHelp(a)) {
      std::printf("usage: pellux-pack %s\n\n%s\n", command.usage, command.help);
      return 0;
    }
    if (a == "--version") {
      std::printf("%s\n", kVersion);
      return 0;
    }
  }
  try {
    const int status = command.run(args);
    StopHereIfInterrupted();
    return status;
  } catch (const UsageError& e) {
    StopHereIfInterrupted();
    std::fprintf(stderr, "pellux-pack: %s: %s\nusage: pellux-pack %s\n", command.name, e.message.c_str(),
                 command.usage);
    return 2;
  } catch (const std::exception& e) {
    StopHereIfInterrupted();
    std::fprintf(stderr, "pellux-pack: %s: %s\n", command.name, Explained(e.what()).c_str());
    return 1;
  } catch (...) {
    StopHereIfInterrupted();
    std::fprintf(stderr, "pellux-pack: %s: failed for an unknown reason\n", command.name);
    return 1;
  }
}
