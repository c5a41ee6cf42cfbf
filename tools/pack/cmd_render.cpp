// pellux-pack render: what the viewer shows, without a display. The GIF is
// played through the picture and its painter on virtual time and the canvas
// is written after every painted frame.
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>

#include "gif/gif_image.h"
#include "gif/gif_unit_startup.h"
#include "platform/core/errors.h"
#include "platform/core/streams.h"
#include "tools/lib/file_identity.h"
#include "tools/lib/render_player.h"
#include "tools/lib/render_png.h"
#include "tools/lib/native_path.h"
#include "tools/pack/args.h"
#include "tools/pack/progress_line.h"
#include "tools/pack/output_folder.h"

namespace pellux {

namespace {

// Gives the six digits as one number with RR highest: both "#FF8000" and "ff8000" become 0xFF8000.
// At most one leading '#' is dropped, so "##FF8000" is refused, as is the three-digit short form.
uint32_t parseColour(const std::string& text) {
  std::string digits = text;
  if (!digits.empty() && digits[0] == '#') digits.erase(0, 1);
  // This test has to come before stoul, which by itself would take a sign, blanks or a "0x" prefix
  // and stop quietly at the first bad character. Six hex digits also cannot overflow it.
  if (digits.size() != 6 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw UsageError{"--background needs a colour RRGGBB, not " + text};
  return uint32_t(std::stoul(digits, nullptr, 16));
}

// Decides which files OutputFolder may delete under --force, so it has to accept whatever
// frameName makes, and frames.tsv. The part between prefix and suffix must not be empty but is not
// checked for digits: "frame-0001.png" and "frame-a.png" match, "frame-.png" does not.
bool isRenderOutput(const std::string& name) {
  const std::string prefix = "frame-", suffix = ".png";
  if (name == "frames.tsv") return true;
  return name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Four digits are a minimum, not a limit: 12 gives frame-0012.png and 12345 gives frame-12345.png.
// Even the longest int fits into the 32 bytes.
std::string frameName(int sequence) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%04d.png", sequence);
  return name;
}

int RunRender(const std::vector<std::string>& args) {
  TArgCursor cursor(args);
  std::vector<std::string> paths;
  render_player::Options options;
  bool force = false;
  while (!cursor.done()) {
    std::string arg = cursor.next();
    if (cursor.positional())
      paths.push_back(arg);
    else if (arg == "--force")
      force = true;
    else if (arg == "--background")
      options.background = parseColour(cursor.value(arg));
    else if (arg == "--passes")
      options.passes = int(ParseInteger(cursor.value(arg), 1, 1000000, "--passes"));
    else if (arg == "--options")
      options.paintOptions = TGIFPaintOptions(ParseInteger(cursor.value(arg), 0, 65535, "--options"));
    else
      throw UsageError{"unknown option " + arg};
  }
  if (paths.size() != 2) throw UsageError{"render needs a GIF file and an output folder"};
  try {
    render_player::CheckPaintOptions(options.paintOptions);
  } catch (const Exception& e) {
    throw UsageError{e.Message()};
  }

  InitializeGIFUnit();
  TInputFiles inputs;
  const std::vector<uint8_t> gif = inputs.Read(paths[0]);
  TMemoryStream stream;
  stream.WriteBuffer(gif.data(), static_cast<int64_t>(gif.size()));
  stream.SetPosition(0);
  TGIFImage image;
  try {
    image.LoadFromStream(stream);
  } catch (const std::exception& e) {
    throw std::runtime_error(paths[0] + ": " + e.what());
  }
  render_player::CheckRenderable(image);  // before anything is written

  TOutputFolder folder(paths[1], force, inputs, isRenderOutput, "the frame-*.png and frames.tsv of an earlier render");
  std::string table;
  std::optional<TProgressLine> progress(std::in_place, "render");
  // The frames are handed over inside the painter's run, which keeps its
  // own errors to itself: a failed write is carried out of it here.
  std::exception_ptr failure;
  const int painted = render_player::Play(image, options, [&](const render_player::PaintedFrame& frame) {
    if (failure) return;
    try {
      folder.Write(frameName(frame.sequence), EncodeRgbPng(frame.pixels, frame.width, frame.height));
    } catch (...) {
      failure = std::current_exception();
      return;
    }
    table += std::to_string(frame.sequence) + '\t' + std::to_string(frame.frameIndex) + '\t' +
             std::to_string(frame.waitMs) + '\t' + std::to_string(frame.disposal) + '\n';
    progress->Show(std::to_string(frame.sequence + 1) + " frames painted");
  });
  progress.reset();
  if (failure) std::rethrow_exception(failure);
  folder.Write("frames.tsv", std::vector<uint8_t>(table.begin(), table.end()));
  folder.Keep();
  std::printf("%d frames painted into %s\n", painted, ShownPath(paths[1]).c_str());
  return 0;
}

const TPackCommandRegistration reg({
    "render",
    "render GIF OUTDIR [--force] [--background RRGGBB] [--passes N] [--options N]",
    "write the frames the viewer shows as PNG files",
    &RunRender,
    "Plays GIF through the viewer's picture and animation painter on virtual time\n"
    "(paint options 95 unless --options says otherwise, threaded, onto a canvas of\n"
    "the logical screen's size filled with --background, default 000000) for N\n"
    "passes of the frame sequence (default 1). After every painted frame the canvas\n"
    "is written as OUTDIR/frame-NNNN.png (24-bit RGB, NNNN from 0000), and\n"
    "OUTDIR/frames.tsv gets one line: sequence number, frame index, the wait before\n"
    "the frame in milliseconds and its disposal method, tab-separated.\n"
    "Options that select the dithered build are refused, and so is a picture whose\n"
    "logical screen has no width or height, before anything is written. OUTDIR must\n"
    "be empty or new; --force lets render replace the frame-*.png and frames.tsv of an\n"
    "earlier render (other files stay). When a frame cannot be written the command\n"
    "fails, naming the file, and removes what it wrote.\n",
});

}  // namespace

}  // namespace pellux
