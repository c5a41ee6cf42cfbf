// pellux-pack: makes and examines viewer copies that carry a presentation.
#include <cstdio>
#include <exception>
#include <map>
#include <string>

#include "tools/pack/command.h"

using namespace pellux;

namespace {
std::map<std::string, PackCommand>& commands() {
  static std::map<std::string, PackCommand> table;
  return table;
}

void printOverview() {
  std::printf("usage: pellux-pack COMMAND [ARGS]\n\ncommands:\n");
  for (const auto& [name, command] : commands()) std::printf("  %-15s %s\n", name.c_str(), command.summary);
  std::printf("\n'pellux-pack COMMAND --help' describes one command.\n");
}
}  // namespace

PackCommandRegistration::PackCommandRegistration(const PackCommand& command) {
  commands()[command.name] = command;
}

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    printOverview();
    return argc < 2 ? 2 : 0;
  }
  auto it = commands().find(argv[1]);
  if (it == commands().end()) {
    std::fprintf(stderr, "pellux-pack: unknown command '%s'\n", argv[1]);
    printOverview();
    return 2;
  }
  const PackCommand& command = it->second;
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      std::printf("usage: pellux-pack %s\n\n%s\n", command.usage, command.help);
      return 0;
    }
  }
  try {
    return command.run(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "pellux-pack %s: %s\nusage: pellux-pack %s\n", command.name, e.message.c_str(),
                 command.usage);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pellux-pack %s: %s\n", command.name, e.what());
    return 1;
  }
}
