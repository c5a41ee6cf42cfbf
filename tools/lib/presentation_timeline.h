#pragma once
// Plays a presentation into a timeline exactly as the viewer would, on the
// virtual clock and without a display: the viewer's window reads the payload
// and starts its sounds from its frame handler, the painter paints the frames
// onto a canvas (as render does), and the sound layer renders the mixed sound
// at the painter's times instead of playing it. What `export` encodes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/render_player.h"

namespace pellux {

namespace timeline {

struct Options {
  int loops = 1;                   // passes of the animation, then the sounds end
  int64_t lengthMs = -1;           // the whole timeline's length instead, when >= 0
  uint32_t background = 0x000000;  // 0xRRGGBB behind the picture
  // For a web page, which plays each sound by itself: no track is mixed;
  // instead every MIDI slot is rendered alone before the animation
  // (Summary::midiSounds), and only the commands are recorded.
  bool soloMidi = false;
};

// A play or stop the viewer's frame handler gave a media slot.
struct SoundCommand {
  int64_t ms = 0;
  int slot = 0;
  uint8_t kind = 0;  // 100 MIDI, 101 WAV, 102 MP3
  bool play = false;
  int sequence = -1;  // the painted frame it came with; -1: before any (a still picture's, at once)
};

struct Sink {
  // Each painted frame with the time it is shown from.
  std::function<void(const render_player::PaintedFrame& frame, int64_t showMs)> frame;
  // The sound track in order, interleaved stereo at sound_service.h's
  // kRenderedRate; everything up to a frame's time comes before that frame.
  std::function<void(const float* samples, size_t frames)> sound;
};

struct Summary {
  int frames = 0;
  // Where the timeline ends: the last frame shows until then (a still
  // picture without sounds: one second).
  int64_t lengthMs = 0;
  std::vector<SoundCommand> commands;
  bool hasSound = false;                    // the presentation carries sounds
  // With soloMidi: each MIDI slot's sound alone, interleaved stereo at
  // kRenderedRate, as the viewer would play it (its sound font, its gain),
  // for at most ten minutes.
  struct MidiSound {
    int slot = 0;
    std::vector<float> samples;
  };
  std::vector<MidiSound> midiSounds;
};

// `file` is a viewer copy (ours or any with the payload format) or a GIF,
// whose hidden sounds are found as the viewer finds them. std::runtime_error
// for a file with no payload or no picture. Once per process: the sound layer
// renders from then on.
Summary Play(const std::vector<uint8_t>& file, const Options& options, const Sink& sink);

}  // namespace timeline

}  // namespace pellux
