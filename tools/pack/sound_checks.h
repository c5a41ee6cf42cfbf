#pragma once
// Checks of one sound before it is packed: its contents match the kind it
// is given as, and the viewer's own player opens it.
#include <cstdint>
#include <string>
#include <vector>

namespace pellux {

// 100 MIDI, 101 WAV, 102 MP3 by the file's first bytes; 0 when none matches.
uint8_t SniffSoundKind(const std::vector<uint8_t>& data);
const char* SoundKindName(uint8_t kind);
// std::runtime_error "NAME: ..." naming the mismatch or the player's refusal.
void CheckSound(uint8_t kind, const std::vector<uint8_t>& data, const std::string& name);

}  // namespace pellux
