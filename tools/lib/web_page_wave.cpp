#include "tools/lib/web_page_wave.h"

#include <algorithm>
#include <cmath>

namespace pellux {

namespace {
void putLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> PcmWaveOfStereo(const std::vector<float>& interleaved, int rate) {
  const size_t frames = interleaved.size() / 2;
  bool centred = true;  // both sides the same: one channel says it all, in half the bytes
  for (size_t i = 0; centred && i < frames; ++i) centred = interleaved[2 * i] == interleaved[2 * i + 1];
  const uint32_t channels = centred ? 1 : 2;
  const uint32_t dataBytes = uint32_t(frames * 2 * channels);
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F'};
  wav.reserve(44 + dataBytes);
  putLittle(wav, 36 + dataBytes, 4);
  for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) wav.push_back(uint8_t(c));
  putLittle(wav, 16, 4);
  putLittle(wav, 1, 2);  // PCM
  putLittle(wav, channels, 2);
  putLittle(wav, uint32_t(rate), 4);
  putLittle(wav, uint32_t(rate) * 2 * channels, 4);
  putLittle(wav, 2 * channels, 2);
  putLittle(wav, 16, 2);
  for (char c : {'d', 'a', 't', 'a'}) wav.push_back(uint8_t(c));
  putLittle(wav, dataBytes, 4);
  for (size_t i = 0; i < frames * 2; i += 2 / channels) {
    const float sample = std::clamp(interleaved[i], -1.0f, 1.0f);
    putLittle(wav, uint32_t(uint16_t(int16_t(std::lround(sample * 32767.0f)))), 2);
  }
  return wav;
}

}  // namespace pellux
