#include "platform/sound/mci/mci_device.h"

#include "platform/sound/mci/mci_text.h"
#include <mmsystem.h>


namespace pellux::platform_sound {

namespace {
uint32_t Send(uint32_t device, UINT command, DWORD_PTR flags, void* parameters) {
  return static_cast<uint32_t>(::mciSendCommandW(device, command, flags, reinterpret_cast<DWORD_PTR>(parameters)));
}

bool Status(uint32_t device, DWORD item, DWORD_PTR& value) {
  MCI_STATUS_PARMS status{};
  status.dwItem = item;
  if (Send(device, MCI_STATUS, MCI_STATUS_ITEM, &status) != 0) return false;
  value = status.dwReturn;
  return true;
}
}  // namespace

TMciDevice::~TMciDevice() { Close(); }

uint32_t TMciDevice::Open(const std::string& path) {
  Close();
  std::wstring element = MciWide(path);
  MCI_OPEN_PARMSW open{};
  open.lpstrElementName = element.c_str();
  // The element only, no device type: the system chooses by the extension.
  uint32_t result = Send(0, MCI_OPEN, MCI_OPEN_ELEMENT, &open);
  if (result == 0) id_ = open.wDeviceID;
  return result;
}

// No flags, but a zeroed parameter record (no callback): some drivers refuse
// a command without one.
uint32_t TMciDevice::Play() {
  MCI_PLAY_PARMS play{};
  return IsOpen() ? Send(id_, MCI_PLAY, 0, &play) : MciNotOpenCode();
}

uint32_t TMciDevice::Stop() {
  MCI_GENERIC_PARMS stop{};
  return IsOpen() ? Send(id_, MCI_STOP, 0, &stop) : MciNotOpenCode();
}

uint32_t TMciDevice::Close() {
  if (!IsOpen()) return MciNotOpenCode();
  MCI_GENERIC_PARMS close{};
  uint32_t result = Send(id_, MCI_CLOSE, 0, &close);
  id_ = 0;
  return result;
}

std::string TMciDevice::Mode() const {
  DWORD_PTR mode = 0;
  if (!IsOpen() || !Status(id_, MCI_STATUS_MODE, mode)) return {};
  switch (mode) {
    case MCI_MODE_NOT_READY: return "not ready";
    case MCI_MODE_STOP: return "stopped";
    case MCI_MODE_PLAY: return "playing";
    case MCI_MODE_RECORD: return "recording";
    case MCI_MODE_SEEK: return "seeking";
    case MCI_MODE_PAUSE: return "paused";
    case MCI_MODE_OPEN: return "open";
    default: return "unknown";
  }
}

int64_t TMciDevice::LengthMilliseconds() const {
  // The time format is the device's default: milliseconds for both kinds
  // unless set otherwise, so ask for it explicitly.
  if (!IsOpen()) return -1;
  MCI_SET_PARMS format{};
  format.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
  Send(id_, MCI_SET, MCI_SET_TIME_FORMAT, &format);
  DWORD_PTR length = 0;
  return Status(id_, MCI_STATUS_LENGTH, length) ? static_cast<int64_t>(length) : -1;
}

std::string MciErrorText(uint32_t code) {
  wchar_t buffer[4096] = {};
  if (!::mciGetErrorStringW(code, buffer, sizeof buffer / sizeof buffer[0])) return {};
  return MciUtf8(buffer);
}

uint32_t MciNotOpenCode() { return MCIERR_INVALID_DEVICE_ID; }

}  // namespace pellux::platform_sound
