#include "tools/lib/receiver_note.h"

#include <cctype>

#include "tools/lib/executable_kind.h"

namespace pellux {

namespace {
// A shell word for a file name: quoted when it holds anything but plain characters.
std::string shellWord(const std::string& name) {
  bool plain = !name.empty();
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == '+')) plain = false;
  if (plain) return name;
  std::string quoted = "'";
  for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
}  // namespace

std::string ReceiverNote(const std::string& path, const std::vector<uint8_t>& head) {
  const std::string kind = DescribeExecutable(head);
  if (kind.rfind("Linux ", 0) == 0) {
    // The receiver saves it under its name, wherever that is.
    const std::string name = shellWord(path.substr(path.find_last_of('/') + 1));
    return path + ": a presentation for Linux desktops (" + kind + ").\n" +
           "A copy received by mail or download has lost its execute permission: the receiver\n"
           "runs 'chmod +x " + name + "' (or turns on \"run as a program\" in the file manager's\n"
           "properties of the file), then starts it.\n";
  }
  if (kind.rfind("Windows ", 0) == 0) return path + ": a presentation for Windows (" + kind + ").\n";
  return path + ": a presentation (" + kind + ").\n";
}

}  // namespace pellux
