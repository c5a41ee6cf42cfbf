#include "tools/lib/native_path.h"

#include <system_error>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace pellux {

namespace {
#ifdef _WIN32
constexpr char kSeparator = '\\';
bool IsSeparator(char c) { return c == '/' || c == '\\'; }
#else
constexpr char kSeparator = '/';
bool IsSeparator(char c) { return c == '/'; }
#endif
}  // namespace

// The u8 forms never go through the narrow code page, which on Windows
// cannot hold every name.
std::filesystem::path NativePath(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }

std::string Utf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return IsSeparator(folder.back()) ? folder + name : folder + kSeparator + name;
}

std::string ShownPath(const std::string& path) {
  std::string shown = path;
#ifdef _WIN32
  for (char& c : shown)
    if (c == '/') c = '\\';
#endif
  return shown;
}

bool ReadableFile(const std::string& path) {
#ifdef _WIN32
  std::error_code error;
  return std::filesystem::is_regular_file(NativePath(path), error);
#else
  return ::access(path.c_str(), R_OK) == 0;
#endif
}

}  // namespace pellux
