// Writes the picture and sounds of the built-in demo presentation into a
// folder: demo.gif, melody.mid and chime.wav.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/streams.h"
#include "tools/demo/demo_picture.h"
#include "tools/demo/demo_sounds.h"
#include "platform/os/file_stream.h"
#include "tools/lib/usage_request.h"

using namespace pellux;

namespace {
void save(const std::string& path, const std::vector<uint8_t>& bytes) {
  TFileStream out(path, fmCreate);
  out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || AsksForUsage(argc, argv)) {
    std::fprintf(argc == 2 ? stdout : stderr, "usage: make-demo-assets OUTDIR\n");
    return argc == 2 ? 0 : 2;
  }
  try {
    std::string dir = argv[1];
    save(dir + "/demo.gif", MakeDemoPicture());
    save(dir + "/melody.mid", MakeDemoMelody());
    save(dir + "/chime.wav", MakeDemoChime());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-demo-assets: %s\n", e.what());
    return 1;
  }
  return 0;
}
