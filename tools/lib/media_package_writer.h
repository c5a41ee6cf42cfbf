#pragma once
// Writes media packages: the sounds of a presentation with their trigger
// frames, in layout 1 (one MIDI, one WAV) or layout 2 (up to 32 sounds).
#include <cstdint>
#include <string>
#include <vector>

namespace pellux {

struct TPackageItem {
  uint8_t kind = 0;  // 100 MIDI, 101 WAV, 102 MP3
  std::vector<uint8_t> data;
  std::vector<uint16_t> frames;
  // Read back from layout 1: a MIDI sound without the .mid extension or a
  // WAV sound without frames, which the viewer drops.
  bool ignoredByViewer = false;
};

// Layout 2: item count, then kind, length, data, frame count, frames.
std::vector<uint8_t> BuildPackageLayout2(const std::vector<TPackageItem>& items);
// Layout 1: the MIDI (if any) always starts at frame number 1; the WAV (if
// any) at its frames. `midiExtension` is stored as given (".mid").
std::vector<uint8_t> BuildPackageLayout1(const std::string& midiExtension, const std::vector<uint8_t>& midi,
                                         const std::vector<uint8_t>& wave, const std::vector<uint16_t>& waveFrames);

// The items of a package, read back; throws std::runtime_error when the
// bytes are not a package of that layout.
std::vector<TPackageItem> ParsePackage(const std::vector<uint8_t>& package, int layout);

}  // namespace pellux
