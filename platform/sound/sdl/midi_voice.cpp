#include "platform/sound/sdl/midi_voice.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/sound/sdl/sdl_sound.h"
#include "platform/sound/sdl/synth_library.h"

namespace pellux {

namespace platform_sound {

namespace {
// Reached only where a synthesizer or a sound font exists, which only the
// loaded library makes.
const SynthCalls& Fluid() { return *SynthLibrary(); }

// The synthesizer's default gain (0.2) leaves General MIDI material far
// quieter than WAV and MP3 sounds; at this gain the demo's melody is about
// 3 dB under its chime (RMS), with headroom left for fuller arrangements.
constexpr double kSynthGain = 2.0;
// After the last event the release of the notes still sounds, up to this long.
constexpr uint64_t kMaxTailSeconds = 3;
// The synthesizer hands a file it cannot read to further loaders that do not
// survive every damaged file: only whole SoundFont 2 files reach it.
bool LooksLikeWholeSoundFont(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  auto u32 = [](const unsigned char* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; };
  unsigned char head[12];
  bool ok = std::fread(head, 1, 12, f) == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "sfbk", 4) == 0;
  int lists = 0;
  if (ok && std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    ok = size >= 12 && uint64_t{u32(head + 4)} + 8 <= static_cast<uint64_t>(size);
    uint64_t at = 12, end = ok ? uint64_t{u32(head + 4)} + 8 : 0;
    while (ok && at + 12 <= end) {
      unsigned char chunk[12];
      if (std::fseek(f, static_cast<long>(at), SEEK_SET) != 0 || std::fread(chunk, 1, 12, f) != 12) break;
      uint64_t length = u32(chunk + 4);
      if (at + 8 + length > end) {
        ok = false;
        break;
      }
      if (std::memcmp(chunk, "LIST", 4) == 0 &&
          (std::memcmp(chunk + 8, "INFO", 4) == 0 || std::memcmp(chunk + 8, "sdta", 4) == 0 ||
           std::memcmp(chunk + 8, "pdta", 4) == 0))
        ++lists;
      at += 8 + length + (length & 1);
    }
  }
  std::fclose(f);
  return ok && lists == 3;
}

}  // namespace

struct TSoundFontBank::Parts {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* loader = nullptr;  // owns the sound font
  fluid_sfont_t* font = nullptr;
  ~Parts() {
    if (loader) Fluid().delete_fluid_synth(loader);
    if (settings) Fluid().delete_fluid_settings(settings);
  }
};

void QuietSynthesizerLogging() {
  if (!SynthLibrary()) return;
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level = 0; level < LAST_LOG_LEVEL; ++level) Fluid().fluid_set_log_function(level, nullptr, nullptr);
  });
}

TSoundFontBank::TSoundFontBank(std::unique_ptr<Parts> parts, std::string path)
    : parts_(std::move(parts)), path_(std::move(path)) {}
TSoundFontBank::~TSoundFontBank() = default;

std::shared_ptr<TSoundFontBank> TSoundFontBank::Load(const std::vector<std::string>& candidates, int sampleRate) {
  if (!SynthLibrary()) return nullptr;
  QuietSynthesizerLogging();
  for (const std::string& path : candidates) {
    if (!LooksLikeWholeSoundFont(path) || !Fluid().fluid_is_soundfont(path.c_str())) continue;
    auto parts = std::make_unique<Parts>();
    parts->settings = Fluid().new_fluid_settings();
    if (!parts->settings) return nullptr;
    Fluid().fluid_settings_setnum(parts->settings, "synth.sample-rate", sampleRate);
    Fluid().fluid_settings_setnum(parts->settings, "synth.gain", kSynthGain);
    // One synthesizer per sound: no threads of its own, no MIDI input.
    Fluid().fluid_settings_setint(parts->settings, "synth.cpu-cores", 1);
    Fluid().fluid_settings_setint(parts->settings, "synth.dynamic-sample-loading", 0);
    parts->loader = Fluid().new_fluid_synth(parts->settings);
    if (!parts->loader) continue;
    int id = Fluid().fluid_synth_sfload(parts->loader, path.c_str(), 0);
    if (id == FLUID_FAILED) continue;
    parts->font = Fluid().fluid_synth_get_sfont_by_id(parts->loader, id);
    if (!parts->font) continue;
    return std::shared_ptr<TSoundFontBank>(new TSoundFontBank(std::move(parts), path));
  }
  return nullptr;
}

struct TMidiVoice::Synth {
  fluid_synth_t* synth = nullptr;
  fluid_sfont_t* font = nullptr;  // borrowed from the bank
  ~Synth() {
    if (!synth) return;
    // The font belongs to the bank: take it off before the synthesizer goes.
    if (font) Fluid().fluid_synth_remove_sfont(synth, font);
    Fluid().delete_fluid_synth(synth);
  }
};

TMidiVoice::TMidiVoice(MidiSequence sequence, std::shared_ptr<TSoundFontBank> bank)
    : sequence_(std::move(sequence)), bank_(std::move(bank)) {
  if (!bank_) return;
  auto synth = std::make_unique<Synth>();
  synth->synth = Fluid().new_fluid_synth(bank_->parts().settings);
  if (!synth->synth) return;
  if (Fluid().fluid_synth_add_sfont(synth->synth, bank_->parts().font) == FLUID_FAILED) return;
  synth->font = bank_->parts().font;
  // Presets come from the font just added.
  Fluid().fluid_synth_program_reset(synth->synth);
  synth_ = std::move(synth);
}

TMidiVoice::~TMidiVoice() = default;

uint32_t TMidiVoice::Condition() const {
  if (synth_) return srOk;
  return SynthLibrary() ? srNoSoundFont : srNoSynthesizer;
}

void TMidiVoice::Release() {
  synth_.reset();
  bank_.reset();
  sequence_ = MidiSequence{};
  finished_ = true;
}

void TMidiVoice::Dispatch(const MidiEvent& e) {
  if (!synth_) return;
  fluid_synth_t* s = synth_->synth;
  int channel = e.status & 0x0F;
  switch (e.status & 0xF0) {
    case 0x80: Fluid().fluid_synth_noteoff(s, channel, e.data1); break;
    case 0x90: Fluid().fluid_synth_noteon(s, channel, e.data1, e.data2); break;
    case 0xA0: Fluid().fluid_synth_key_pressure(s, channel, e.data1, e.data2); break;
    case 0xB0: Fluid().fluid_synth_cc(s, channel, e.data1, e.data2); break;
    case 0xC0: Fluid().fluid_synth_program_change(s, channel, e.data1); break;
    case 0xD0: Fluid().fluid_synth_channel_pressure(s, channel, e.data1); break;
    case 0xE0: Fluid().fluid_synth_pitch_bend(s, channel, e.data1 | (e.data2 << 7)); break;
    case 0xF0:
      if (e.sysexLength > 0)
        Fluid().fluid_synth_sysex(s, reinterpret_cast<const char*>(sequence_.sysex.data() + e.sysexOffset),
                          static_cast<int>(e.sysexLength), nullptr, nullptr, nullptr, 0);
      break;
    default: break;
  }
}

void TMidiVoice::Synthesize(float* out, size_t frames) {
  if (!synth_) {
    std::fill(out, out + frames * 2, 0.0f);
    return;
  }
  Fluid().fluid_synth_write_float(synth_->synth, static_cast<int>(frames), out, 0, 2, out, 1, 2);
}

bool TMidiVoice::TailDone() const {
  if (frame_ < sequence_.endFrame) return false;
  if (!synth_) return true;
  if (frame_ >= sequence_.endFrame + kMaxTailSeconds * kOutputRate) return true;
  return Fluid().fluid_synth_get_active_voice_count(synth_->synth) == 0;
}

size_t TMidiVoice::Render(float* out, size_t frames) {
  size_t done = 0;
  while (done < frames && !finished_) {
    while (next_ < sequence_.events.size() && sequence_.events[next_].frame <= frame_) Dispatch(sequence_.events[next_++]);
    if (next_ >= sequence_.events.size() && TailDone()) {
      finished_ = true;
      break;
    }
    uint64_t until = frame_ + (frames - done);
    if (next_ < sequence_.events.size()) until = std::min(until, sequence_.events[next_].frame);
    else if (frame_ < sequence_.endFrame) until = std::min(until, sequence_.endFrame);
    else until = std::min<uint64_t>(until, frame_ + 256);  // check the tail in small steps
    size_t chunk = static_cast<size_t>(until - frame_);
    Synthesize(out + done * 2, chunk);
    done += chunk;
    frame_ += chunk;
  }
  return done;
}

}  // namespace platform_sound

}  // namespace pellux
