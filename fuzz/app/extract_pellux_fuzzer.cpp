// Arbitrary media package bytes, either layout, through the main window's
// package reader: no crash, no read outside the input, no file left behind.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/viewer_form.h"
#include "fuzz/app/scratch_folder.h"
#include "platform/core/errors.h"
#include "platform/headless/headless_backend.h"
#include "platform/sound/sdl/sdl_sound.h"

using namespace pellux;

namespace {
const std::string& scratchRoot() {
  static TFuzzScratchFolder folder;  // removed when the process ends
  static const bool offline = (platform_sound::UseOfflineOutput(), true);
  (void)offline;
  return folder.Path();
}

bool emptyFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_empty(path, error) && !error;
}

std::unique_ptr<TStream> emptyFile() { return std::make_unique<TMemoryStream>(); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = scratchRoot();
  if (size == 0) return 0;
  {
    // A bare viewer: the "File access denied" dialog is recorded, nothing else.
    auto viewer = TPelluxViewer::Create(emptyFile);
    TMemoryStream package;
    package.WriteBuffer(data + 1, static_cast<int64_t>(size - 1));
    try {
      viewer->ExtractPellux(package, static_cast<uint8_t>(1 + (data[0] & 1)));
    } catch (const Exception&) {
      // Refused packages end with the system's own message.
    }
  }
  if (!emptyFolder(root)) {
    std::fprintf(stderr, "files left behind in %s\n", root.c_str());
    abort();
  }
  ResetHeadless();
  return 0;
}
