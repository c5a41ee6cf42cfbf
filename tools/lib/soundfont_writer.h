#pragma once
// A small SoundFont 2 bank made by code: one looped sine sample played by
// every melodic program of bank 0 and by the drum bank, so that any General
// MIDI file sounds through it. Tests embed it in presentations.
#include <cstdint>
#include <vector>

namespace pellux {

std::vector<uint8_t> MakeSineSoundFont();

}  // namespace pellux
