#pragma once
// One device of the system's media control interface, opened on a sound file
// by its element name alone: the system picks the device from the file's
// extension. Every call returns the interface's result code (0 for success).
#include <cstdint>
#include <string>

namespace pellux::platform_sound {

class TMciDevice {
public:
  TMciDevice() = default;
  ~TMciDevice();  // closes a device still open
  TMciDevice(const TMciDevice&) = delete;
  TMciDevice& operator=(const TMciDevice&) = delete;

  uint32_t Open(const std::string& path);
  uint32_t Play();  // from the current position, without waiting
  uint32_t Stop();
  uint32_t Close();

  bool IsOpen() const { return id_ != 0; }
  // The device's mode as the interface names it ("playing", "stopped"...),
  // and the sound's length in milliseconds; "" and -1 when it cannot say.
  std::string Mode() const;
  int64_t LengthMilliseconds() const;

private:
  uint32_t id_ = 0;
};

// The interface's text for a result code; "" when it has none.
std::string MciErrorText(uint32_t code);
// The result code of a command sent to a device that is not open.
uint32_t MciNotOpenCode();

}  // namespace pellux::platform_sound
