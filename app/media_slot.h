#pragma once
// One media slot of the main window: a sound and the frames that start it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

class TMyMediaPlayer;

inline constexpr int kMediaSlots = 32;
inline constexpr int kMaxTriggerFrames = 128;

enum TMediaKind : uint8_t { mkMidi = 100, mkWave = 101, mkMp3 = 102 };

struct TMedia {
  std::string MediaName;
  uint8_t MediaKind = 0;
  std::array<uint16_t, kMaxTriggerFrames + 1> TriggerFrames{};  // 1..128
  uint16_t TriggerCount = 0;
  std::shared_ptr<TMyMediaPlayer> Player;  // lives until the process ends
};
