// Writes the Windows programs' icon file: the globe of the About button at
// the program icon's sizes. Its output is app/windows/pellux.ico (a test
// checks that the two agree).
#include <cstdio>
#include <exception>

#include "app/about_glyph.h"
#include "platform/os/file_stream.h"
#include "tools/lib/icon_file.h"
#include "tools/lib/usage_request.h"

using namespace pellux;

int main(int argc, char** argv) {
  if (argc != 2 || AsksForUsage(argc, argv)) {
    std::fprintf(argc == 2 ? stdout : stderr, "usage: make-program-icon OUTPUT.ico\n");
    return argc == 2 ? 0 : 2;
  }
  try {
    const std::vector<uint8_t> icon = EncodeIconFile(MakeProgramIcons());
    TFileStream out(argv[1], fmCreate);
    out.WriteBuffer(icon.data(), static_cast<int64_t>(icon.size()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-program-icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
