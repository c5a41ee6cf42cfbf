#pragma once
// A standard MIDI file read into one timeline of events on the sample clock.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellux {

namespace platform_sound {

struct MidiEvent {
  uint64_t frame;   // output sample frame at which it happens
  uint8_t status;   // channel message status, or 0xF0 for a system exclusive
  uint8_t data1;
  uint8_t data2;
  uint32_t sysexOffset;  // into MidiSequence::sysex, for 0xF0
  uint32_t sysexLength;
};

struct MidiSequence {
  std::vector<MidiEvent> events;  // in time order
  std::vector<uint8_t> sysex;     // bodies without the leading 0xF0
  uint64_t endFrame = 0;          // time of the last event of any track
};

// Reads a standard MIDI file (or one wrapped in a RIFF "RMID" form) from
// memory, timed at `sampleRate`. Returns a SoundResult: srEmptyFile,
// srNotMidi when there is no MIDI header, srDamagedMidi when a chunk or event
// runs past its bytes; srOk with `out` filled otherwise.
uint32_t ReadMidiSequence(const uint8_t* data, size_t size, int sampleRate, MidiSequence& out);

}  // namespace platform_sound

}  // namespace pellux
