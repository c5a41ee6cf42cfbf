#pragma once
// One media slot of the main window: a sound and the frames that start it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "sound/multimm.h"

namespace pellux {

inline constexpr int kMediaSlots = 32;
inline constexpr int kMaxTriggerFrames = 128;

struct TMedia {
  std::string MediaName;
  uint8_t MediaKind = 0;
  std::array<uint16_t, kMaxTriggerFrames + 1> TriggerFrames{};  // 1..128
  uint16_t TriggerCount = 0;
  // Null when the player could not be made; such a slot is never touched.
  std::unique_ptr<TMyMediaPlayer> Player;
};

}  // namespace pellux
