#include "tools/pack/command_line.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#endif

namespace pellux {

#ifdef _WIN32
namespace {
std::string Utf8FromWide(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();  // the terminating zero
  return out;
}

UINT previousOutputCodePage = 0;
void RestoreOutputCodePage() { ::SetConsoleOutputCP(previousOutputCodePage); }
}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // Our messages are UTF-8; the console shows them as such while we run.
  previousOutputCodePage = ::GetConsoleOutputCP();
  if (previousOutputCodePage != 0 && previousOutputCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
    std::atexit(RestoreOutputCodePage);
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  ::LocalFree(wide);
  return args;
}
#else
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}
#endif

}  // namespace pellux
