#include "tools/pack/command_line.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#else
#include <iconv.h>
#include <langinfo.h>

#include <strings.h>

#include <clocale>
#endif

#include "tools/lib/payload_text.h"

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

std::optional<std::string> Utf8FromCommandLine(const std::string& text) {
  if (!Windows1252FromUtf8(text)) return std::nullopt;  // from wide characters, so always UTF-8
  return text;
}
#else
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

namespace {
std::string LocaleCharacterSet() {
  const char* previous = std::setlocale(LC_CTYPE, nullptr);
  const std::string restore = previous ? previous : "C";
  std::setlocale(LC_CTYPE, "");
  const std::string codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, restore.c_str());
  return codeset;
}

struct TConverter {
  iconv_t handle;
  ~TConverter() {
    if (handle != reinterpret_cast<iconv_t>(-1)) iconv_close(handle);
  }
};
}  // namespace

std::optional<std::string> Utf8FromCommandLine(const std::string& text) {
  static const std::string codeset = LocaleCharacterSet();
  const bool utf8 = strcasecmp(codeset.c_str(), "UTF-8") == 0 || strcasecmp(codeset.c_str(), "utf8") == 0;
  const bool ascii = codeset == "ANSI_X3.4-1968" || strcasecmp(codeset.c_str(), "ASCII") == 0;
  if (utf8 || ascii) {
    if (!Windows1252FromUtf8(text)) return std::nullopt;
    return text;
  }
  TConverter converter{iconv_open("UTF-8", codeset.c_str())};
  if (converter.handle == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in = text, out(text.size() * 4 + 4, '\0');
  char* from = in.data();
  char* to = out.data();
  size_t left = in.size(), room = out.size();
  if (iconv(converter.handle, &from, &left, &to, &room) == static_cast<size_t>(-1)) return std::nullopt;
  out.resize(out.size() - room);
  return out;
}
#endif

}  // namespace pellux
