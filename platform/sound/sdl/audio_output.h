#pragma once
// The one audio device of the process, pulling its samples from a mixer.
#include <memory>
#include <string>

namespace pellux {

namespace platform_sound {

class Mixer;

class AudioOutput {
public:
  // Opens the system's audio device, or, when none opens, the silent dummy
  // output whose time still advances; nothing is printed either way. The
  // output is running when this returns, unless even the dummy failed.
  explicit AudioOutput(std::shared_ptr<Mixer> mixer);
  // Closes the device; its callback thread has ended when this returns.
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  bool running() const;
  // The driver in use ("alsa", "dummy", "disk", ...), empty when none.
  std::string driver() const;

private:
  struct Device;
  std::unique_ptr<Device> device_;
};

}  // namespace platform_sound

}  // namespace pellux
