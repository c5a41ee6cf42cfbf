#include "tools/lib/ffmpeg_library.h"

#include <dlfcn.h>

#include <memory>

namespace pellux {

namespace ffmpeg {

namespace {

// The sonames of the ABI the headers describe.
std::string Soname(const char* base, int major) { return std::string("lib") + base + ".so." + std::to_string(major); }

struct TSharedLibrary {
  void* handle = nullptr;
  ~TSharedLibrary() {
    if (handle) dlclose(handle);
  }
};

struct Loaded {
  TSharedLibrary avutil, avcodec, avformat;
  Calls calls;
  std::string missing;
  bool complete = false;
};

Loaded* Load() {
  auto loaded = std::make_unique<Loaded>();
  struct Wanted {
    TSharedLibrary& library;
    std::string soname;
  };
  const Wanted wanted[] = {
      {loaded->avutil, Soname("avutil", LIBAVUTIL_VERSION_MAJOR)},
      {loaded->avcodec, Soname("avcodec", LIBAVCODEC_VERSION_MAJOR)},
      {loaded->avformat, Soname("avformat", LIBAVFORMAT_VERSION_MAJOR)},
  };
  for (const Wanted& w : wanted) {
    w.library.handle = dlopen(w.soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!w.library.handle) loaded->missing += (loaded->missing.empty() ? "" : ", ") + w.soname;
  }
  if (!loaded->missing.empty()) return loaded.release();
  bool all = true;
#define PELLUX_FFMPEG_BIND(library, name)                                                  \
  loaded->calls.name = reinterpret_cast<decltype(&::name)>(dlsym(loaded->library.handle, #name)); \
  if (!loaded->calls.name) {                                                               \
    all = false;                                                                           \
    loaded->missing += (loaded->missing.empty() ? "" : ", ") + std::string(#name);         \
  }
  PELLUX_FFMPEG_CALLS(PELLUX_FFMPEG_BIND)
#undef PELLUX_FFMPEG_BIND
  loaded->complete = all;
  if (all) loaded->calls.av_log_set_level(AV_LOG_ERROR);
  return loaded.release();
}

}  // namespace

const Calls* Library(std::string* missing) {
  // Kept for the process: encoders may hold code of any of them to the end.
  static Loaded* loaded = Load();
  if (missing) *missing = loaded->missing;
  return loaded->complete ? &loaded->calls : nullptr;
}

std::string ErrorText(int code) {
  const Calls* av = Library();
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (!av || av->av_strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
  return text;
}

}  // namespace ffmpeg

}  // namespace pellux
