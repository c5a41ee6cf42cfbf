#pragma once
#include <cstdint>
#include <vector>

namespace pellux {

// The demo presentation's sounds, made in code: a short MIDI melody and a
// WAV chime.
std::vector<uint8_t> MakeDemoMelody();
std::vector<uint8_t> MakeDemoChime();

}  // namespace pellux
