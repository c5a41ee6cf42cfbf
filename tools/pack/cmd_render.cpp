// pellux-pack render: what the viewer shows, without a display. The GIF is
// played through the picture and its painter on virtual time and the canvas
// is written after every painted frame.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "gif/gif_image.h"
#include "gif/gif_unit_startup.h"
#include "platform/core/errors.h"
#include "tools/lib/render_player.h"
#include "tools/lib/render_png.h"
#include "tools/pack/args.h"

namespace pellux {

namespace {

uint32_t parseColour(const std::string& text) {
  std::string digits = text;
  if (!digits.empty() && digits[0] == '#') digits.erase(0, 1);
  if (digits.size() != 6 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw UsageError{"--background needs a colour RRGGBB, not " + text};
  return uint32_t(std::stoul(digits, nullptr, 16));
}

std::string frameName(int sequence) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%04d.png", sequence);
  return name;
}

int RunRender(const std::vector<std::string>& args) {
  ArgCursor cursor(args);
  std::vector<std::string> paths;
  render_player::Options options;
  while (!cursor.done()) {
    std::string arg = cursor.next();
    if (arg == "--background")
      options.background = parseColour(cursor.value(arg));
    else if (arg == "--passes")
      options.passes = int(ParseInteger(cursor.value(arg), 1, 1000000, "--passes"));
    else if (arg == "--options")
      options.paintOptions = TGIFPaintOptions(ParseInteger(cursor.value(arg), 0, 65535, "--options"));
    else if (!arg.empty() && arg[0] == '-')
      throw UsageError{"unknown option " + arg};
    else
      paths.push_back(arg);
  }
  if (paths.size() != 2) throw UsageError{"render needs a GIF file and an output folder"};
  try {
    render_player::CheckPaintOptions(options.paintOptions);
  } catch (const Exception& e) {
    throw UsageError{e.Message()};
  }

  InitializeGIFUnit();
  TGIFImage image;
  image.LoadFromFile(paths[0]);
  render_player::CheckRenderable(image);  // before anything is written

  const std::filesystem::path folder(paths[1]);
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) throw EFCreateError(FormatText(SFCreateError, folder.string()) + ": " + made.message());
  const std::string tablePath = (folder / "frames.tsv").string();
  std::ofstream table(tablePath, std::ios::binary | std::ios::trunc);
  if (!table) throw EFCreateError(FormatText(SFCreateError, tablePath));

  const int painted = render_player::Play(image, options, [&](const render_player::PaintedFrame& frame) {
    WriteRgbPng((folder / frameName(frame.sequence)).string(), frame.pixels, frame.width, frame.height);
    table << frame.sequence << '\t' << frame.frameIndex << '\t' << frame.waitMs << '\t' << frame.disposal << '\n';
  });
  table.flush();
  if (!table) throw EWriteError(SWriteError);
  std::printf("%d frames painted into %s\n", painted, folder.string().c_str());
  return 0;
}

const PackCommandRegistration reg({
    "render",
    "render GIF OUTDIR [--background RRGGBB] [--passes N] [--options N]",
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
    "logical screen has no width or height, before anything is written.\n",
});

}  // namespace

}  // namespace pellux
