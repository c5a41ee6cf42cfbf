/*
 * Small MIDI files built in memory go through ReadMidiSequence at 44100 frames a second, and the
 * tests compare the resulting event list with times worked out by hand. Delta ticks become
 * absolute sample frames, following the header's division and any tempo change on the way. Channel
 * and sysex messages become events, while tempo and end-of-track only affect timing. The last test
 * checks which result code each kind of broken input gives.
 */
#include "platform/sound/sdl/midi_sequence.h"

#include <gtest/gtest.h>

#include "platform/sound/sdl/sdl_sound.h"
#include "tests/sound/sound_fixtures.h"

using namespace pellux;

using namespace platform_sound;
using sound_test::MakeMidi;

namespace {

// An ASSERT cannot be used in a function that returns a value, so a failed read is reported and
// the sequence is still handed back.
MidiSequence Read(const std::vector<uint8_t>& bytes) {
  MidiSequence s;
  EXPECT_EQ(ReadMidiSequence(bytes.data(), bytes.size(), 44100, s), srOk);
  return s;
}

}  // namespace

// The bytes 03 D0 90 are 250000. The first 480 ticks take 0.5 s, 22050 frames, and the next 480
// take 0.25 s, 11025 frames. Five messages go in and three events come out.
TEST(MidiSequence, TimesEventsByTempoAndDivision) {
  // 480 ticks a quarter at 120 bpm: one quarter is 0.5 s; after a tempo of
  // 250000 us a quarter lasts 0.25 s.
  auto s = Read(MakeMidi({{0, {0x90, 60, 100}},
                          {480, {0x80, 60, 0}},
                          {0, {0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}},
                          {480, {0x90, 62, 100}},
                          {0, {0xFF, 0x2F, 0x00}}}));
  ASSERT_EQ(s.events.size(), 3u);
  EXPECT_EQ(s.events[0].frame, 0u);
  EXPECT_EQ(s.events[1].frame, 22050u);
  EXPECT_EQ(s.events[2].frame, 22050u + 11025u);
  EXPECT_EQ(s.endFrame, 22050u + 11025u);
}

TEST(MidiSequence, RunningStatusSmpteTimeAndSysex) {
  // 25 frames a second, 40 ticks a frame: 1000 ticks a second.
  uint16_t smpte = static_cast<uint16_t>((static_cast<uint8_t>(-25) << 8) | 40);
  auto s = Read(MakeMidi({{0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7}},
                          {0, {0x90, 60, 100}},
                          {1000, {62, 90}},  // running status
                          {500, {0xC1, 5}},
                          {0, {0xFF, 0x2F, 0x00}}},
                         smpte));
  ASSERT_EQ(s.events.size(), 4u);
  EXPECT_EQ(s.events[0].status, 0xF0);
  ASSERT_EQ(s.events[0].sysexLength, 2u);  // the closing 0xF7 is not part of the body
  // Sysex bodies lie in one shared buffer, and the event holds only an offset and a length into
  // it.
  EXPECT_EQ(s.sysex[s.events[0].sysexOffset], 0x7E);
  // The message had only data bytes; the reader fills in the status of the note before it.
  EXPECT_EQ(s.events[2].status, 0x90);
  EXPECT_EQ(s.events[2].data1, 62);
  EXPECT_EQ(s.events[2].frame, 44100u);
  EXPECT_EQ(s.events[3].frame, 44100u + 22050u);
}

TEST(MidiSequence, ReadsTheFileInsideARiffForm) {
  auto smf = MakeMidi({{0, {0x90, 60, 100}}, {0, {0xFF, 0x2F, 0x00}}});
  // The RIFF size is left at zero and the read still succeeds. The data size is written in one
  // byte, which is enough for so short a file.
  std::vector<uint8_t> rmid = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a',
                               static_cast<uint8_t>(smf.size()), 0, 0, 0};
  rmid.insert(rmid.end(), smf.begin(), smf.end());
  EXPECT_EQ(Read(rmid).events.size(), 1u);
}

TEST(MidiSequence, RejectsWhatIsNotAWholeMidiFile) {
  auto good = MakeMidi({{0, {0x90, 60, 100}}, {10, {0x80, 60, 0}}, {0, {0xFF, 0x2F, 0x00}}});
  auto truncated = good;
  truncated.resize(truncated.size() - 3);  // the track chunk claims more than is left
  auto missingTrack = good;
  // Byte 11 is the low byte of the header's track count.
  missingTrack[11] = 2;  // the header announces a second track
  auto badEvent = MakeMidi({{0, {0x90, 60}}});  // a note without its velocity
  auto noStatus = MakeMidi({{0, {60, 100}}});   // data bytes before any status
  // The length byte announces 127 bytes, and one is there.
  auto longLength = MakeMidi({{0, {0xFF, 0x01, 0x7F, 'x'}}});
  // The text case is 14 bytes, as long as a complete MIDI header, so it is refused for its content
  // and not its length. Faults before the tracks give srNotMidi, faults in them srDamagedMidi.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t result;
  } cases[] = {
      {"empty", {}, srEmptyFile},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'}, srNotMidi},
      {"header only, short", {'M', 'T', 'h', 'd', 0, 0, 0, 6}, srNotMidi},
      {"truncated track", truncated, srDamagedMidi},
      {"missing track", missingTrack, srDamagedMidi},
      {"event cut short", badEvent, srDamagedMidi},
      {"running status without status", noStatus, srDamagedMidi},
      {"meta longer than the track", longLength, srDamagedMidi},
  };
  for (const Case& c : cases) {
    MidiSequence s;
    EXPECT_EQ(ReadMidiSequence(c.bytes.data(), c.bytes.size(), 44100, s), c.result) << c.what;
  }
}
