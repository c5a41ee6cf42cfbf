/*
 * Builds a MIDI file and a WAV file byte by byte in memory, with no input and no file access. Both
 * makers fill the body first, in its own vector, because the header in front of it has to state
 * the body's length. The two formats differ in byte order: the MIDI header numbers go out high
 * byte first, the WAV numbers low byte first, chosen by the last argument of put.
 */
#include "tools/demo/demo_sounds.h"

#include <cmath>
#include <numbers>
#include <string>

namespace pellux {

namespace {
void put(std::vector<uint8_t>& out, uint32_t value, int bytes, bool bigEndian) {
  for (int i = 0; i < bytes; ++i) {
    int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
    out.push_back(static_cast<uint8_t>(value >> shift));
  }
}

// Splits the value into 7-bit groups, lowest first, then sends them out highest first with the top
// bit set on each byte but the last. 240 is 1 * 128 + 112, so it becomes 0x81 0x70. The do loop
// makes zero one byte, and five groups hold any 32-bit value.
void putVarLen(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t stack[5];
  int n = 0;
  do {
    stack[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value);
  while (n--) out.push_back(static_cast<uint8_t>(stack[n] | (n ? 0x80 : 0)));
}
}  // namespace

std::vector<uint8_t> MakeDemoMelody() {
  // A rising and falling tune on a music box, 480 ticks per quarter note.
  const int notes[] = {72, 76, 79, 84, 79, 76, 72, 74, 77, 81, 77, 74, 72};
  std::vector<uint8_t> track;
  putVarLen(track, 0);
  track.insert(track.end(), {0xC0, 10});  // program: music box
  for (int note : notes) {
    putVarLen(track, 0);
    track.insert(track.end(), {0x90, static_cast<uint8_t>(note), 96});
    // The wait before the note-off is 240 of 480 ticks, so each note lasts an eighth.
    putVarLen(track, 240);
    track.insert(track.end(), {0x80, static_cast<uint8_t>(note), 0});
  }
  putVarLen(track, 0);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});

  std::vector<uint8_t> midi = {'M', 'T', 'h', 'd'};
  put(midi, 6, 4, true);
  put(midi, 0, 2, true);
  put(midi, 1, 2, true);
  put(midi, 480, 2, true);
  midi.insert(midi.end(), {'M', 'T', 'r', 'k'});
  put(midi, static_cast<uint32_t>(track.size()), 4, true);
  midi.insert(midi.end(), track.begin(), track.end());
  return midi;
}

std::vector<uint8_t> MakeDemoChime() {
  // 0.6 s of two bell partials fading out, 22050 Hz, 16-bit mono.
  const int rate = 22050, frames = rate * 6 / 10;
  std::vector<uint8_t> samples;
  for (int i = 0; i < frames; ++i) {
    double t = double(i) / rate;
    double v = std::exp(-5.0 * t) * (0.5 * std::sin(2 * std::numbers::pi * 1320 * t) + 0.25 * std::sin(2 * std::numbers::pi * 2640 * t));
    // The two partials add up to at most 0.75, so the sample stays within 22500 and fits 16 bits.
    put(samples, static_cast<uint16_t>(static_cast<int16_t>(v * 30000)), 2, false);
  }
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F'};
  // 36 counts the header bytes after this field: 4 for WAVE, 24 for the format chunk and 8 for the
  // data chunk's head.
  put(wav, static_cast<uint32_t>(36 + samples.size()), 4, false);
  for (char c : std::string("WAVEfmt ")) wav.push_back(static_cast<uint8_t>(c));
  put(wav, 16, 4, false);
  put(wav, 1, 2, false);
  put(wav, 1, 2, false);
  put(wav, rate, 4, false);
  put(wav, rate * 2, 4, false);
  put(wav, 2, 2, false);
  put(wav, 16, 2, false);
  for (char c : std::string("data")) wav.push_back(static_cast<uint8_t>(c));
  put(wav, static_cast<uint32_t>(samples.size()), 4, false);
  wav.insert(wav.end(), samples.begin(), samples.end());
  return wav;
}

}  // namespace pellux
