#include "tools/pack/web_page_export.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "gif/gif_image.h"
#include "gif/gif_unit_startup.h"
#include "platform/os/services.h"
#include "platform/core/streams.h"
#include "tools/lib/output_file.h"
#include "tools/lib/presentation_timeline.h"
#include "tools/lib/render_player.h"
#include "tools/lib/web_page.h"
#include "tools/lib/web_page_mp3.h"
#include "tools/lib/web_page_wave.h"
#include "sound/multimm.h"
#include "platform/sound/sound_service.h"
#include "tools/pack/web_page_content.h"

namespace pellux {

namespace {
constexpr const char* kTemplateName = "pellux-page.html";

// The page's engine plays what the viewer would: a picture it cannot show
// is refused here rather than in the reader's browser.
void checkPicture(const std::vector<uint8_t>& gif, const std::string& show) {
  InitializeGIFUnit();
  TMemoryStream stream;
  stream.WriteBuffer(gif.data(), static_cast<int64_t>(gif.size()));
  stream.SetPosition(0);
  TGIFImage image;
  try {
    image.LoadFromStream(stream);
    render_player::CheckRenderable(image);
  } catch (const std::exception& e) {
    throw std::runtime_error(show + ": its picture cannot be shown: " + e.what());
  }
  if (image.GetEmpty()) throw std::runtime_error(show + ": its picture has no frames to show");
}

// The page's sounds come from the viewer itself: its window plays the
// presentation on the timeline, its frame handler's commands are what the
// page replays, and each MIDI sound is rendered alone as the viewer would
// sound it.
void addViewerSounds(const std::vector<uint8_t>& file, const std::string& show, TWebPageContent& content) {
  timeline::Options options;
  options.loops = kScriptPasses;
  options.soloMidi = true;
  options.background = content.background;
  std::vector<int> frameIndexes;
  timeline::Sink sink;
  sink.frame = [&frameIndexes](const render_player::PaintedFrame& frame, int64_t) {
    frameIndexes.push_back(frame.frameIndex);
  };
  timeline::Summary summary;
  try {
    summary = timeline::Play(file, options, sink);
  } catch (const std::exception& e) {
    throw std::runtime_error(show + ": " + e.what());
  }
  auto checkSlot = [&](int slot, uint8_t kind) {
    if (slot < 1 || size_t(slot) > content.sounds.size() || content.sounds[size_t(slot) - 1].kind != kind)
      throw std::runtime_error(show + ": the viewer's sound slot " + std::to_string(slot) +
                               " is not the one read for the page");
  };
  for (const timeline::SoundCommand& command : summary.commands) checkSlot(command.slot, command.kind);
  // Rendered sound goes in as MP3 where FFmpeg's libraries can make it; as
  // WAV, several times larger, where not.
  std::string whyNoMp3;
  const bool mp3 = summary.midiSounds.empty() || Mp3EncodingAvailable(whyNoMp3);
  if (!mp3)
    std::fprintf(stderr, "pellux-pack: warning: %s: %s: the MIDI sounds go into the page as WAV, uncompressed\n",
                 show.c_str(), whyNoMp3.c_str());
  for (timeline::Summary::MidiSound& midi : summary.midiSounds) {
    checkSlot(midi.slot, mkMidi);
    TWebPageSound& sound = content.sounds[size_t(midi.slot) - 1];
    if (mp3) {
      TMp3Sound encoded = Mp3OfStereo(midi.samples, platform_sound::kRenderedRate);
      sound.data = std::move(encoded.bytes);
      sound.encoded = encoded.timing;
    } else {
      sound.data = PcmWaveOfStereo(midi.samples, platform_sound::kRenderedRate);
    }
    sound.note.clear();
  }
  content.script = SettleSoundScript(frameIndexes, summary.commands, kScriptPasses);
  if (!content.script.settled)
    std::fprintf(stderr, "pellux-pack: warning: %s: the sounds' starts did not settle into a repeating pass; "
                 "the page repeats the last one played\n", show.c_str());
}
}  // namespace

std::string WebPageTemplatePath() {
  const std::string self = OwnExecutablePath();
#ifdef _WIN32
  const auto slash = self.find_last_of("/\\");
#else
  const auto slash = self.find_last_of('/');
#endif
  const std::string folder = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
  // Beside pellux-pack in a build tree, with the viewer when installed.
  for (const std::string& path : {folder + "/" + kTemplateName,
                                  folder + "/" PELLUX_VIEWER_FROM_BINDIR "/" + kTemplateName})
    if (::access(path.c_str(), R_OK) == 0) return path;
  return "";
}

void ExportWebPage(TInputFiles& inputs, const std::string& show, const std::string& out, const WebPageOptions& options) {
  const std::string templatePath = WebPageTemplatePath();
  if (templatePath.empty())
    throw std::runtime_error(
        "this pellux-pack was built without the web page engine (it is built where Debian's emscripten is "
        "installed, or by scripts/build-web): it cannot write a web page");
  const std::vector<uint8_t> showBytes = inputs.Read(show);
  TWebPageContent content = ReadWebPageContent(showBytes, show);
  checkPicture(content.gif, show);
  addViewerSounds(showBytes, show, content);
  content.title = options.title;
  const std::vector<uint8_t> templateBytes = inputs.Read(templatePath);
  const std::string page = FillWebPage(std::string(templateBytes.begin(), templateBytes.end()), content);
  inputs.RefuseAsOutput(out);
  TOutputFile file(out, OutputRules{.standardOutput = true});
  file.Write(page.data(), page.size());
  file.Commit();
  for (const TWebPageSound& sound : content.sounds)
    if (sound.data.empty()) std::fprintf(stderr, "pellux-pack: warning: %s: %s\n", show.c_str(), sound.note.c_str());
}

}  // namespace pellux
