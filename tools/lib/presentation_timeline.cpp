#include "tools/lib/presentation_timeline.h"

#include <stdexcept>

#include "app/viewer_form.h"
#include "gif/gif_image.h"
#include "gif/gif_painter.h"
#include "gif/gif_unit_startup.h"
#include "platform/sound/sound_service.h"
#include "platform/threads/virtual_clock.h"
#include "tools/lib/payload_writer.h"

namespace pellux {

namespace timeline {

namespace {

bool IsGif(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 6 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F' && bytes[3] == '8';
}

// A bare GIF is shown as a viewer copy carrying only it would show it.
std::vector<uint8_t> AsViewerCopy(const std::vector<uint8_t>& file) {
  if (!IsGif(file)) return file;
  std::vector<uint8_t> copy(1, 0);
  std::vector<uint8_t> payload = BuildPayload({{1, file}}, copy.size());
  copy.insert(copy.end(), payload.begin(), payload.end());
  return copy;
}

// No sound can outlast this: a damaged length must not render for ever.
constexpr int64_t kLongestSoundMs = 3 * 3600 * 1000;
constexpr int64_t kSoundStepMs = 10;
// A MIDI sound rendered alone is kept in memory, and a web page carries it:
// one that plays longer is cut here.
constexpr int64_t kLongestSoloMs = 10 * 60 * 1000;
// A still picture without sounds has no length of its own: it stays this long.
constexpr int64_t kSilentStillMs = 1000;

}  // namespace

Summary Play(const std::vector<uint8_t>& file, const Options& options, const Sink& sink) {
  if (!platform_sound::RenderInsteadOfPlaying())
    throw std::runtime_error("this system's sound layer plays sounds itself and cannot render them");
  InitializeGIFUnit();
  TVirtualClock clock;
  TScopedClock useClock(clock);
  Summary summary;
  int64_t commandMs = 0;
  int commandSequence = -1;

  std::vector<float> samples;
  auto soundUntil = [&](int64_t ms) {
    samples.clear();
    platform_sound::RenderSoundUntil(ms, samples);
    if (sink.sound && !samples.empty()) sink.sound(samples.data(), samples.size() / 2);
  };

  const std::vector<uint8_t> copy = AsViewerCopy(file);
  TPelluxViewer* viewerSeen = nullptr;
  std::unique_ptr<TPelluxViewer> viewer = TPelluxViewer::Create(
      [&copy] {
        auto stream = std::make_unique<TMemoryStream>();
        stream->WriteBuffer(copy.data(), static_cast<int64_t>(copy.size()));
        stream->SetPosition(0);
        return std::unique_ptr<TStream>(std::move(stream));
      },
      [&](int slot, bool play) {
        const uint8_t kind = viewerSeen ? viewerSeen->Media[slot].MediaKind : 0;
        summary.commands.push_back({commandMs, slot, kind, play, commandSequence});
      });
  viewerSeen = viewer.get();
  // The still picture's sounds were started before the listener knew the window.
  for (SoundCommand& command : summary.commands)
    if (command.kind == 0) command.kind = viewer->Media[command.slot].MediaKind;
  if (viewer->PayloadMissing) throw std::runtime_error("not a presentation: the file carries no payload");
  TGIFImage* picture = viewer->Picture();
  if (!viewer->GifStream || !picture || picture->GetEmpty())
    throw std::runtime_error("the presentation carries no picture to show");
  summary.hasSound = viewer->HasSound || viewer->MediaCount > 0;
  if (options.soloMidi) {
    // One after another on the sound layer's own clock, which the
    // animation below no longer advances: nothing else sounds meanwhile.
    // A still picture's sounds were all started: silenced first (nothing
    // has sounded yet).
    for (int s = 1; s <= viewer->MediaCount; ++s)
      if (viewer->Media[s].Player) viewer->Media[s].Player->Stop();
    int64_t at = 0;
    for (int s = 1; s <= viewer->MediaCount; ++s) {
      TMyMediaPlayer* player = viewer->Media[s].Player.get();
      if (viewer->Media[s].MediaKind != mkMidi || !player) continue;
      Summary::MidiSound sound{s, {}};
      player->Play();
      const int64_t from = at;
      do {
        at += kSoundStepMs;
        samples.clear();
        platform_sound::RenderSoundUntil(at, samples);
        sound.samples.insert(sound.samples.end(), samples.begin(), samples.end());
      } while (player->Sounding() && at - from < kLongestSoloMs);
      player->Stop();
      // The frames the layer held back belong to this sound's end.
      at += kSoundStepMs;
      samples.clear();
      platform_sound::RenderSoundUntil(at, samples);
      sound.samples.insert(sound.samples.end(), samples.begin(), samples.end());
      summary.midiSounds.push_back(std::move(sound));
    }
  }

  render_player::Options play;
  play.background = options.background;
  play.clock = &clock;
  play.passes = options.lengthMs >= 0 ? 1000000000 : std::max(1, options.loops);
  int64_t shownAt = 0;
  play.beforeFrame = [&](TGIFPainter* painter) {
    shownAt = clock.NowMs();
    if (options.lengthMs >= 0 && shownAt >= options.lengthMs) {
      painter->Stop();  // the frame is not drawn
      return;
    }
    if (!options.soloMidi) soundUntil(shownAt);
    commandMs = shownAt;
    commandSequence = summary.frames;
    viewer->OnAnimate(painter);  // the viewer's own rules start the frame's sounds
  };
  int64_t shownUntil = 0;
  render_player::Play(*picture, play, [&](const render_player::PaintedFrame& frame) {
    shownUntil = shownAt + frame.holdMs;
    ++summary.frames;
    if (sink.frame) sink.frame(frame, shownAt);
  });

  // The last frame stays up: for its own time, and then while sounds play.
  int64_t end = options.lengthMs >= 0 ? options.lengthMs : shownUntil;
  if (!options.soloMidi) soundUntil(end);
  if (options.lengthMs < 0 && !options.soloMidi) {
    auto sounding = [&] {
      for (int s = 1; s <= viewer->MediaCount; ++s)
        if (viewer->Media[s].Player && viewer->Media[s].Player->Sounding()) return true;
      return false;
    };
    while (sounding() && end < kLongestSoundMs) {
      end += kSoundStepMs;
      soundUntil(end);
    }
  }
  if (end == 0) {
    end = kSilentStillMs;
    if (!options.soloMidi) soundUntil(end);
  }
  if (!options.soloMidi) {
    samples.clear();
    platform_sound::FinishRenderedSound(samples);
    if (sink.sound && !samples.empty()) sink.sound(samples.data(), samples.size() / 2);
  }
  summary.lengthMs = end;
  viewer->Close();
  viewer.reset();
  platform_sound::ShutdownSound();
  return summary;
}

}  // namespace timeline

}  // namespace pellux
