// The header readers that time WAV and MP3 sounds whose decoder is missing,
// on arbitrary bytes: they must stay inside them and never loop for ever.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sound/sdl/sound_lengths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)pellux::platform_sound::ReadWaveLength(data, size);
  (void)pellux::platform_sound::ReadMpegAudioLength(std::vector<uint8_t>(data, data + size));
  return 0;
}
