#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/lib/slot_plan.h"

namespace pellux {

// Details printed under a section line of 'inspect'. Each returns the sound
// package the viewer would unpack from what it printed, if any.
std::optional<SoundPackage> PrintGifDetails(const std::vector<uint8_t>& gif);
// Hidden data in a GIF's pixels, and the package it holds.
std::optional<SoundPackage> PrintHiddenDetails(const std::vector<uint8_t>& gif);
std::optional<SoundPackage> PrintMediaArchiveDetails(const std::vector<uint8_t>& archive);
// The slots the viewer fills from these packages, numbered as it numbers them.
void PrintSlotPlan(const std::vector<SoundPackage>& packages);

}  // namespace pellux
