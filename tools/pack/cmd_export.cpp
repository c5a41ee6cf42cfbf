// pellux-pack export: a presentation as a video that plays anywhere, with the
// frames, times and sounds the viewer gives it.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>

#include "tools/lib/file_identity.h"
#include "tools/lib/output_file.h"
#include "tools/lib/presentation_timeline.h"
#include "tools/lib/video_writer.h"
#include "tools/pack/args.h"
#include "tools/pack/progress_line.h"
#include "tools/pack/web_page_export.h"

namespace pellux {

namespace {

uint32_t parseBackground(const std::string& text) {
  std::string digits = text;
  if (!digits.empty() && digits[0] == '#') digits.erase(0, 1);
  if (digits.size() != 6 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw UsageError{"--background needs a colour RRGGBB, not " + text};
  return uint32_t(std::stoul(digits, nullptr, 16));
}

int64_t parseSeconds(const std::string& text) {
  size_t used = 0;
  double seconds = -1;
  try {
    seconds = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || !(seconds > 0) || seconds > 24 * 3600)
    throw UsageError{"--seconds needs a length in seconds above 0 and at most a day, not " + text};
  return int64_t(std::llround(seconds * 1000));
}

bool IsWebPageName(const std::string& name) {
  if (name.size() < 5) return false;
  std::string ending = name.substr(name.size() - 5);
  for (char& c : ending) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ending == ".html";
}

int RunExport(const std::vector<std::string>& args) {
  TArgCursor cursor(args);
  std::vector<std::string> paths;
  std::string output;
  timeline::Options options;
  TVideoSettings settings;
  WebPageOptions pageOptions;
  while (!cursor.done()) {
    std::string arg = cursor.next();
    if (cursor.positional()) paths.push_back(arg);
    else if (arg == "-o" || arg == "--output") output = cursor.value(arg);
    else if (arg == "--loops") options.loops = int(ParseInteger(cursor.value(arg), 1, 100000, "--loops"));
    else if (arg == "--seconds") options.lengthMs = parseSeconds(cursor.value(arg));
    else if (arg == "--background") options.background = parseBackground(cursor.value(arg));
    else if (arg == "--lossless") settings.lossless = true;
    else if (arg == "--quality") settings.quality = int(ParseInteger(cursor.value(arg), 0, 63, "--quality"));
    else if (arg == "--preset") settings.preset = cursor.value(arg);
    else if (arg == "--threads") settings.threads = int(ParseInteger(cursor.value(arg), 0, 64, "--threads"));
    else if (arg == "--title") pageOptions.title = cursor.value(arg);
    else throw UsageError{"unknown option " + arg};
  }
  if (paths.size() != 1) throw UsageError{"export needs one presentation"};
  if (output.empty()) throw UsageError{"no output given (-o card.mp4, -o card.webm or -o card.html)"};
  if (IsWebPageName(output)) {
    TInputFiles inputs;
    ExportWebPage(inputs, paths[0], output, pageOptions);
    return 0;
  }
  if (!pageOptions.title.empty()) throw UsageError{"--title is for a web page (-o card.html)"};
  if (!VideoContainerOf(output, settings.container))
    throw UsageError{"the output's name must end in .mp4, .webm or .html, not " + output};
  if (settings.lossless && settings.container != TVideoContainer::vcWebm)
    throw UsageError{"--lossless needs a .webm output"};
  // Checked before anything is read: without the libraries nothing can be written.
  std::string why;
  if (!VideoExportAvailable(settings.container, why)) throw std::runtime_error(why);

  TInputFiles inputs;
  const std::vector<uint8_t> show = inputs.Read(paths[0]);
  // Refused before anything is encoded: the output is not the input.
  inputs.RefuseAsOutput(output);
  TOutputFile out(output, OutputRules{});

  std::optional<TVideoWriter> writer;
  std::optional<TProgressLine> progress(std::in_place, "export");
  // Errors inside the painter's run stay there: carry them out.
  std::exception_ptr failure;
  std::vector<float> early;  // sound before the first frame made the writer
  timeline::Sink sink;
  sink.frame = [&](const render_player::PaintedFrame& frame, int64_t showMs) {
    if (failure) return;
    try {
      if (!writer) {
        writer.emplace(settings, frame.width, frame.height, options.background);
        writer->AddSound(early.data(), early.size() / 2);
        early.clear();
      }
      writer->AddFrame(frame.pixels, showMs);
      progress->Show(std::to_string(frame.sequence + 1) + " frames encoded");
    } catch (...) {
      failure = std::current_exception();
    }
  };
  sink.sound = [&](const float* samples, size_t frames) {
    if (failure) return;
    if (!writer) {
      early.insert(early.end(), samples, samples + frames * 2);
      return;
    }
    try {
      writer->AddSound(samples, frames);
    } catch (...) {
      failure = std::current_exception();
    }
  };
  timeline::Summary summary;
  try {
    summary = timeline::Play(show, options, sink);
  } catch (const std::exception& e) {
    throw std::runtime_error(paths[0] + ": " + e.what());
  }
  progress.reset();
  if (failure) std::rethrow_exception(failure);
  if (!writer) throw std::runtime_error(paths[0] + ": no frame was painted");
  out.Write(writer->Finish(summary.lengthMs));
  out.Commit();
  std::printf("%d frames, %.3f s%s into %s\n", summary.frames, double(summary.lengthMs) / 1000.0,
              summary.commands.empty() ? "" : (", " + std::to_string(summary.commands.size()) + " sound commands").c_str(),
              output.c_str());
  return 0;
}

const TPackCommandRegistration reg({
    "export",
    "export SHOW -o OUT.mp4|OUT.webm [--loops N] [--seconds S] [--background RRGGBB] [--lossless]\n"
    "       [--quality N] [--preset P] [--threads N]\n"
    "       export SHOW -o OUT.html [--title TEXT]",
    "make a video or a web page of a presentation with the viewer's frames, times and sounds",
    &RunExport,
    "Plays SHOW (a presentation, or a GIF with or without hidden sounds) as the viewer\n"
    "would, on virtual time and without a display, and encodes it: OUT.mp4 gets H.264\n"
    "video and AAC sound, OUT.webm VP9 and Opus. Each frame keeps its exact show time\n"
    "(variable frame rate, millisecond timestamps); the picture has its logical screen\n"
    "size, padded to even sizes with --background (default 000000), in BT.709 colours\n"
    "at limited range. The sounds start at their frames as in the viewer and are mixed\n"
    "into one 48 kHz stereo track.\n"
    "Length: N passes of the animation (--loops, default 1), then the last frame stays\n"
    "until the last sound started has ended; a picture that does not loop plays once.\n"
    "--seconds S sets the whole length instead (the animation loops as in the viewer).\n"
    "--quality sets the encoder's constant quality (H.264 crf, default 16; VP9 crf,\n"
    "default 20), --preset the H.264 preset (default medium) or VP9 cpu-used (default\n"
    "4), --lossless encodes VP9 losslessly (WebM only). Needs FFmpeg's libraries\n"
    "(libavformat, libavcodec, libavutil), loaded when export runs:\n"
    "without them it says so and exits with status 1.\n"
    "OUT.html is one self-contained web page instead: the viewer's engine compiled to\n"
    "WebAssembly plays the picture with the viewer's frames and times, the WAV and MP3\n"
    "sounds start at their frames once the reader clicks or presses a key (browsers\n"
    "allow no sound before), and an About panel shows the author and homepage. The\n"
    "page loads nothing from outside itself. MIDI sounds are rendered with the\n"
    "viewer's synthesiser and go in as MP3 (as WAV, with a warning, where FFmpeg's\n"
    "libraries are missing). --title sets the page's title (default: the viewer's\n"
    "caption). A pellux-pack built without the web page engine says so and fails.\n",
});

}  // namespace

}  // namespace pellux
