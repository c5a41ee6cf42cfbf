// pellux-pack build: a viewer copy that carries a presentation.
#include <cstdio>
#include <string>

#include "tools/lib/receiver_note.h"
#include "tools/pack/about_text_checks.h"
#include "tools/pack/build_checks.h"
#include "tools/pack/build_plan.h"
#include "tools/pack/command.h"

namespace pellux {

namespace {
int run(const std::vector<std::string>& args) {
  TInputFiles inputs;
  BuildPlan plan = ParseBuildArguments(args, inputs, true);
  const std::vector<uint8_t> viewer = inputs.Read(plan.viewer);
  inputs.RefuseAsOutput(plan.out);
  TCheckReport report(plan.strict);
  CheckViewer(viewer, plan.viewer, plan.out, report);
  CheckAboutTextWidths(plan, viewer, report);
  CheckBuildPlan(plan, report);
  WriteViewerCopy(viewer, plan.out, plan.sections);
  std::fputs(ReceiverNote(plan.out, viewer).c_str(), stdout);
  return 0;
}

TPackCommandRegistration registration({
    "build",
    "build -o OUT [--viewer PATH] [--gif FILE] [--author TEXT] [--homepage TEXT] [--media ARCHIVE] "
    "[--soundfont FILE.sf2] [--section KIND:FILE]... [--strict]",
    "copy the viewer and append a presentation to it",
    &run,
    "Copies the viewer executable (default: the pellux-viewer beside pellux-pack, or the\n"
    "installed one) to OUT, a Linux or a Windows one (--viewer pellux-viewer.exe makes a\n"
    "presentation for Windows), makes it executable and appends a payload whose\n"
    "sections come in the order given (a sound font first of all):\n"
    "  --gif FILE          a GIF picture (kind 1)\n"
    "  --media ARCHIVE     a media package archive made by 'pellux-pack package' (kind 2)\n"
    "  --author TEXT       the author text (kind 3, at most 255 bytes are shown)\n"
    "  --homepage TEXT     the homepage address (kind 4)\n"
    "  --soundfont FILE    a General MIDI sound font (SoundFont 2) for the MIDI sounds,\n"
    "                      used before any installed one (kind 5)\n"
    "  --section KIND:FILE any section kind 0..255 with a file's bytes, not checked\n"
    "  --strict            refuse to build when any check warns\n"
    "Before writing, the picture, the sounds and the texts are read the way the viewer\n"
    "reads them: what the viewer cannot show is refused, what it will show otherwise\n"
    "than expected (sounds that never play, a homepage it will not open, a picture larger\n"
    "than the screen) is warned about. A --viewer that is not one of the viewers is\n"
    "refused, and a Windows presentation whose name lacks .exe is warned about. OUT is written through a temporary file and never\n"
    "replaces one of the inputs, a device or a folder.",
});
}  // namespace

}  // namespace pellux
