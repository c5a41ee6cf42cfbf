#include "platform/sound/sdl/dynamic_library.h"

#include <dlfcn.h>

namespace pellux {

namespace platform_sound {

std::unique_ptr<TDynamicLibrary> TDynamicLibrary::Open(const std::string& soname) {
  void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  return std::unique_ptr<TDynamicLibrary>(new TDynamicLibrary(handle));
}

TDynamicLibrary::~TDynamicLibrary() { dlclose(handle_); }

void* TDynamicLibrary::Address(const char* name) const { return dlsym(handle_, name); }

namespace {
SoundLibraryNames& Names() {
  static SoundLibraryNames names;
  return names;
}
}  // namespace

// Names must be set before a loader's first call: each loader looks once and keeps its result,
// found or not.
void SetSoundLibraryNames(SoundLibraryNames names) { Names() = std::move(names); }
const SoundLibraryNames& CurrentSoundLibraryNames() { return Names(); }

}  // namespace platform_sound

}  // namespace pellux
