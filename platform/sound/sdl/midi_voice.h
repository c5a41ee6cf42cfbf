#pragma once
// MIDI sounds: our sequencer on the sample clock driving a synthesizer that
// shares the one sound font of the process.
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/sdl/midi_sequence.h"
#include "platform/sound/sdl/voice.h"

namespace pellux {

namespace platform_sound {

// The General MIDI sound font, loaded once; every MIDI voice holds a share.
class TSoundFontBank {
public:
  // The first candidate that loads, or nullptr when none does.
  static std::shared_ptr<TSoundFontBank> Load(const std::vector<std::string>& candidates, int sampleRate);
  ~TSoundFontBank();
  TSoundFontBank(const TSoundFontBank&) = delete;
  TSoundFontBank& operator=(const TSoundFontBank&) = delete;

  struct Parts;
  Parts& parts() { return *parts_; }
  const std::string& path() const { return path_; }

private:
  TSoundFontBank(std::unique_ptr<Parts> parts, std::string path);
  std::unique_ptr<Parts> parts_;
  std::string path_;
};

// Silences the synthesizer library's own logging; idempotent.
void QuietSynthesizerLogging();

class TMidiVoice : public TVoice {
public:
  // `bank` may be null: the sequence then runs silently, its time advancing.
  TMidiVoice(MidiSequence sequence, std::shared_ptr<TSoundFontBank> bank);
  ~TMidiVoice() override;
  size_t Render(float* out, size_t frames) override;
  bool Finished() const override { return finished_; }
  void Release() override;
  bool HasSynthesizer() const { return synth_ != nullptr; }
  // srOk, srNoSynthesizer (library missing) or srNoSoundFont.
  uint32_t Condition() const override;

private:
  void Dispatch(const MidiEvent& e);
  void Synthesize(float* out, size_t frames);
  bool TailDone() const;

  MidiSequence sequence_;
  std::shared_ptr<TSoundFontBank> bank_;
  struct Synth;
  std::unique_ptr<Synth> synth_;
  size_t next_ = 0;      // next event to send
  uint64_t frame_ = 0;   // frames rendered so far
  bool finished_ = false;
};

}  // namespace platform_sound

}  // namespace pellux
