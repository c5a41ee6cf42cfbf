// pellux-pack hide: writes data into a GIF's pixel indices where the viewer
// looks for hidden data.
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/lib/file_identity.h"
#include "tools/lib/output_file.h"
#include "tools/lib/hidden_writer.h"
#include "tools/lib/render_compare.h"
#include "tools/pack/args.h"
#include "tools/pack/hide_checks.h"
#include "tools/pack/progress_line.h"
#include "tools/pack/command.h"

namespace pellux {

namespace {

std::string SizeChange(const hidden_writer::HideReport& report) {
  const int64_t change = report.sizeAfter - report.sizeBefore;
  if (change == 0) return "the picture kept its size";
  return std::string("the picture ") + (change > 0 ? "grew" : "shrank") + " by " +
         std::to_string(change > 0 ? change : -change) + " byte" + (change == 1 || change == -1 ? "" : "s");
}

// What hiding did to the picture: one line for the whole, then the frames
// that changed, each with how close it stays to the original as painted.
void Report(const hidden_writer::HideReport& report, const std::vector<uint8_t>& original,
            const std::vector<uint8_t>& hidden) {
  std::string summary = std::to_string(report.bitsPerSample) + " bit" + (report.bitsPerSample == 1 ? "" : "s") +
                        " per pixel; ";
  std::vector<render_compare::FrameDifference> changed;
  if (report.pictureChanged) {
    const auto frames = render_compare::CompareRenders(original, hidden);
    for (const auto& frame : frames)
      if (!std::isinf(frame.psnr)) changed.push_back(frame);
    summary += std::to_string(frames.size() - changed.size()) + " of " + std::to_string(frames.size()) +
               " painted frames look as before";
  } else {
    summary += "every frame looks as before";
  }
  if (report.localTablesAdded > 0)
    summary += "; " + std::to_string(report.localTablesAdded) + " frame" + (report.localTablesAdded == 1 ? "" : "s") +
               " got a local colour table of " + (report.localTablesAdded == 1 ? "its" : "their") + " own";
  summary += "; " + SizeChange(report);
  std::fprintf(stderr, "pellux-pack: hide: %s\n", summary.c_str());
  for (const std::string& note : report.notes) std::fprintf(stderr, "pellux-pack: hide: %s\n", note.c_str());
  for (const auto& frame : changed)
    std::fprintf(stderr, "pellux-pack: hide: painted frame %d (frame %d): PSNR %.2f dB\n", frame.sequence,
                 frame.frameIndex, frame.psnr);
}

int run(const std::vector<std::string>& args) {
  TArgCursor cursor(args);
  std::string output;
  hidden_writer::HideOptions options;
  std::vector<std::string> inputs;
  bool strict = false;
  while (!cursor.done()) {
    const std::string arg = cursor.next();
    if (cursor.positional()) {
      inputs.push_back(arg);
    } else if (arg == "-o") {
      output = cursor.value(arg);
    } else if (arg == "--bits") {
      const std::string value = cursor.value(arg);
      const long long bits = value == "auto" ? 0 : ParseInteger(value, 1, 4, "--bits");
      if (bits == 3) throw UsageError{"--bits must be 1, 2, 4 or auto"};
      options.bitsPerSample = static_cast<int>(bits);
    } else if (arg == "--layout") {
      options.packageKind = static_cast<uint16_t>(ParseInteger(cursor.value(arg), 1, 2, "--layout"));
    } else if (arg == "--flags") {
      options.flags = static_cast<uint8_t>(ParseInteger(cursor.value(arg), 0, 255, "--flags"));
    } else if (arg == "--strict") {
      strict = true;
    } else {
      throw UsageError{"unknown option " + arg};
    }
  }
  if (inputs.size() != 2) throw UsageError{"needs CARRIER.gif and DATA"};
  if (output.empty()) throw UsageError{"-o OUT.gif is required"};

  TInputFiles files;
  const std::vector<uint8_t> carrier = files.Read(inputs[0]);
  const std::vector<uint8_t> data = files.Read(inputs[1]);
  files.RefuseAsOutput(output);
  TCheckReport report(strict);
  CheckHiddenData(carrier, inputs[0], data, inputs[1], options, report);
  report.Finish();
  std::vector<uint8_t> hidden;
  hidden_writer::HideReport hideReport;
  {
    TProgressLine progress("hide");
    progress.Show("hiding " + std::to_string(data.size()) + " bytes in " + inputs[0] + "...", true);
    try {
      hidden = hidden_writer::HideInGif(carrier, data, options, &hideReport);
    } catch (const hidden_writer::HideError& e) {
      throw std::runtime_error(inputs[0] + ": " + e.what());
    }
  }
  WriteOutputFile(output, hidden, OutputRules{.standardOutput = true});
  Report(hideReport, carrier, hidden);
  return 0;
}

TPackCommandRegistration reg(
    {"hide", "hide CARRIER.gif DATA -o OUT.gif [--bits auto|1|2|4] [--layout 1|2] [--flags N] [--strict]",
     "hide data in a GIF's pixel indices for the viewer to find", &run,
     "Writes DATA (normally a media package archive) into the low bits of the pixel\n"
     "indices of CARRIER.gif, behind a hidden header the viewer looks for, and saves\n"
     "the result as OUT.gif. The colour tables of the frames that take data are\n"
     "arranged so that the hidden bits change no colour: a frame of at most 128, 64\n"
     "or 16 colours (at 1, 2 or 4 bits) looks exactly as before; one of more colours\n"
     "is reduced to that many. Where the frames that share the global colour table\n"
     "show more colours together than it holds, the frames that need it get a local\n"
     "table of their own. One line sums up what changed (with the local tables added\n"
     "and how much the picture grew); each frame that changed follows, painted\n"
     "frames with their PSNR against the original. In a picture of one frame, transparent pixels that take\n"
     "data become black, as the viewer's window shows them. Blocks other than the\n"
     "tables, transparent indices and image data of those frames are copied.\n"
     "  --bits N     bits per pixel for the data: 1, 2, 4 or auto (default: the\n"
     "               fewest that hold the data)\n"
     "  --layout N   package layout of the restored data: 1 or 2 (default 2)\n"
     "  --flags N    the header's flags byte, 0 to 255 (default 1: data present)\n"
     "Fails, writing nothing, when the carrier has too little room (the message says\n"
     "how many bytes fit) or has a frame that cannot be rewritten faithfully.\n"
     "The carrier must be a picture the viewer shows; when the viewer will unpack the\n"
     "data, its sounds are checked as 'build' checks them (data that is not a media\n"
     "package is warned about; --strict refuses on any warning). -o - writes the GIF\n"
     "to standard output."});
}  // namespace

}  // namespace pellux
