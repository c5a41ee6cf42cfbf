#include "tools/lib/receiver_note.h"

#include <cctype>

namespace pellux {

namespace {
// ELF machine numbers of the computers a viewer may have been built for.
std::string elfMachine(unsigned machine) {
  switch (machine) {
    case 62: return "x86-64 (64-bit PC)";
    case 3: return "32-bit x86 PC";
    case 183: return "64-bit ARM";
    case 40: return "32-bit ARM";
    default: return "ELF machine " + std::to_string(machine);
  }
}

// A shell word for the path: quoted when it holds anything but plain characters.
std::string shellWord(const std::string& path) {
  bool plain = !path.empty();
  for (char c : path)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '-' || c == '_' || c == '+'))
      plain = false;
  if (plain) return path;
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
}  // namespace

std::string ReceiverNote(const std::string& path, const std::vector<uint8_t>& head) {
  const bool elf = head.size() >= 20 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
  if (elf) {
    // e_machine, in the byte order the header names (1: little endian).
    const unsigned machine = head[5] == 2 ? (head[18] << 8 | head[19]) : (head[19] << 8 | head[18]);
    // The receiver saves it under its name, wherever that is.
    const std::string command = shellWord(path.substr(path.find_last_of('/') + 1));
    return path + ": a presentation for Linux desktops, a program for " + elfMachine(machine) +
           " computers.\n"
           "A copy received by mail or download has lost its execute permission: the receiver\n"
           "runs 'chmod +x " + command + "' (or turns on \"run as a program\" in the file manager's\n"
           "properties of the file), then starts it.\n";
  }
  if (head.size() >= 2 && head[0] == 'M' && head[1] == 'Z') return path + ": a presentation for Windows.\n";
  return path + ": a presentation.\n";
}

}  // namespace pellux
