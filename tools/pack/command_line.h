#pragma once
// The program's arguments as UTF-8 on every system: Windows hands a console
// program its arguments in the ANSI code page, which cannot hold every file
// name, so there they are read as wide characters instead.
#include <optional>
#include <string>
#include <vector>

namespace pellux {

// argv[1..] as UTF-8 (on Windows from the wide command line; argv elsewhere).
// Also lets the console show UTF-8 output on Windows for the program's life.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// A text argument as UTF-8: on POSIX it is in the locale's character set
// (taken as UTF-8 where the locale names plain ASCII); nullopt when it is not
// valid there.
std::optional<std::string> Utf8FromCommandLine(const std::string& text);

}  // namespace pellux
