// Writes the pictures and sounds of the built-in demo presentation into a
// folder: demo.gif (and the sounds once the package tools exist).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/streams.h"
#include "tools/demo/demo_picture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-demo-assets OUTDIR\n");
    return 2;
  }
  try {
    std::string dir = argv[1];
    std::vector<uint8_t> gif = MakeDemoPicture();
    TFileStream out(dir + "/demo.gif", fmCreate);
    out.WriteBuffer(gif.data(), static_cast<int64_t>(gif.size()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-demo-assets: %s\n", e.what());
    return 1;
  }
  return 0;
}
