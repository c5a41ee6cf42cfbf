#pragma once
// The one audio device of the process, pulling its samples from a mixer.
#include <memory>
#include <string>

namespace pellux {

namespace platform_sound {

class TMixer;

class TAudioOutput {
public:
  // Opens the system's audio device, or, when none opens, SDL's silent dummy
  // output; without SDL, or when even that fails, a silent output of our own.
  // Time advances in each, and nothing is printed.
  explicit TAudioOutput(std::shared_ptr<TMixer> mixer);
  // Closes the device; its callback thread has ended when this returns.
  ~TAudioOutput();
  TAudioOutput(const TAudioOutput&) = delete;
  TAudioOutput& operator=(const TAudioOutput&) = delete;

  // Stops the callbacks for good (none runs when this returns) and leaves
  // the device open; the destructor still closes it.
  void silenceForever();

  bool running() const;
  // The SDL driver in use ("alsa", "dummy", "disk", ...), empty when none.
  std::string driver() const;
  // Whether the silent dummy output was taken because no device opened
  // (rather than asked for through SDL_AUDIODRIVER).
  bool fallback() const;

private:
  struct Device;
  std::unique_ptr<Device> device_;
};

}  // namespace platform_sound

}  // namespace pellux
