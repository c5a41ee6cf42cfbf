// Writes the small sine sound font that tests embed in presentations.
#include <cstdio>

#include <vector>

#include "tools/lib/soundfont_writer.h"
#include "tools/lib/usage_request.h"

using namespace pellux;

int main(int argc, char** argv) {
  if (argc != 2 || AsksForUsage(argc, argv)) {
    std::fprintf(argc == 2 ? stdout : stderr, "usage: make-test-soundfont OUT.sf2\n");
    return argc == 2 ? 0 : 2;
  }
  std::vector<uint8_t> font = MakeSineSoundFont();
  std::FILE* out = std::fopen(argv[1], "wb");
  bool ok = out && std::fwrite(font.data(), 1, font.size(), out) == font.size();
  if (out) ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
