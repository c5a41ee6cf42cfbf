#pragma once
// A shared library opened at run time by its soname. The audio libraries are
// loaded this way so that a presentation starts, and shows its picture, on a
// machine that lacks them.
#include <memory>
#include <string>

#include "platform/sound/sdl/sdl_sound.h"

namespace pellux {

namespace platform_sound {

class TDynamicLibrary {
public:
  // Null when the library is not installed (nothing is printed).
  static std::unique_ptr<TDynamicLibrary> Open(const std::string& soname);
  ~TDynamicLibrary();
  TDynamicLibrary(const TDynamicLibrary&) = delete;
  TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;

  // Binds `slot` to the exported function `name`; false when it is absent.
  template <typename Function>
  bool Bind(Function*& slot, const char* name) const {
    slot = reinterpret_cast<Function*>(Address(name));
    return slot != nullptr;
  }

private:
  explicit TDynamicLibrary(void* handle) : handle_(handle) {}
  void* Address(const char* name) const;
  void* handle_;
};

// A library with its calls bound, or null when it or any call is missing.
template <typename Calls>
struct BoundLibrary {
  std::unique_ptr<TDynamicLibrary> library;
  Calls calls;
};
template <typename Calls, typename BindAll>
std::unique_ptr<BoundLibrary<Calls>> BindLibrary(const std::string& soname, BindAll bindAll) {
  auto bound = std::make_unique<BoundLibrary<Calls>>();
  bound->library = TDynamicLibrary::Open(soname);
  if (!bound->library || !bindAll(*bound->library, bound->calls)) return nullptr;
  return bound;
}

// Defines `const Calls* Loader()`: the calls of LIST bound from the library
// named by SoundLibraryNames::field, or null. Looked for once; it then stays
// loaded for the process, whose sound threads may use it to the end.
#define PELLUX_DEFINE_LIBRARY_LOADER(Calls, Loader, field, LIST)                                       \
  const Calls* Loader() {                                                                            \
    static const BoundLibrary<Calls>* bound =                                                        \
        BindLibrary<Calls>(CurrentSoundLibraryNames().field, [](const TDynamicLibrary& library, Calls& calls) { \
          bool all = true;                                                                           \
          LIST(PELLUX_BIND_CALL)                                                                     \
          return all;                                                                                \
        }).release();                                                                                \
    return bound ? &bound->calls : nullptr;                                                          \
  }
#define PELLUX_BIND_CALL(name) all = library.Bind(calls.name, #name) && all;

// The sonames in use (sdl_sound.h).
const SoundLibraryNames& CurrentSoundLibraryNames();

}  // namespace platform_sound

}  // namespace pellux
