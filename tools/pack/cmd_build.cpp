// pellux-pack build: a viewer copy that carries a presentation.
#include <cstdio>
#include <string>

#include "tools/lib/payload_writer.h"
#include "tools/pack/args.h"
#include "tools/pack/build_checks.h"
#include "tools/pack/viewer_location.h"

namespace pellux {

namespace {
std::vector<uint8_t> textBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

int run(const std::vector<std::string>& args) {
  ArgCursor cursor(args);
  std::string out, viewer = DefaultViewerPath();
  std::vector<TPayloadSectionData> sections;
  while (!cursor.done()) {
    std::string option = cursor.next();
    if (option == "-o") {
      out = cursor.value(option);
    } else if (option == "--viewer") {
      viewer = cursor.value(option);
    } else if (option == "--gif") {
      sections.push_back({1, ReadWholeFile(cursor.value(option))});
    } else if (option == "--author") {
      sections.push_back({3, textBytes(cursor.value(option))});
    } else if (option == "--homepage") {
      sections.push_back({4, textBytes(cursor.value(option))});
    } else if (option == "--media") {
      std::vector<uint8_t> archive = ReadWholeFile(cursor.value(option));
      CheckMediaArchive(archive);
      sections.push_back({2, std::move(archive)});
    } else if (option == "--soundfont") {
      std::vector<uint8_t> font = ReadWholeFile(cursor.value(option));
      CheckSoundFont(font);
      // First of all: media sections open their players as they are read.
      sections.insert(sections.begin(), {5, std::move(font)});
    } else if (option == "--section") {
      std::string argument = cursor.value(option);
      auto colon = argument.find(':');
      if (colon == std::string::npos) throw UsageError{"--section takes KIND:FILE"};
      auto kind = static_cast<uint8_t>(ParseInteger(argument.substr(0, colon), 0, 255, "section kind"));
      sections.push_back({kind, ReadWholeFile(argument.substr(colon + 1))});
    } else {
      throw UsageError{"unknown option '" + option + "'"};
    }
  }
  if (out.empty()) throw UsageError{"-o OUT is required"};
  for (const auto& s : sections)
    if (s.kind == 3 || s.kind == 4)
      if (s.data.size() > 255) std::fprintf(stderr, "pellux-pack build: warning: texts over 255 bytes are cut to 255 by the viewer\n");
  WriteViewerCopy(viewer, out, sections);
  return 0;
}

PackCommandRegistration registration({
    "build",
    "build -o OUT [--viewer PATH] [--gif FILE] [--author TEXT] [--homepage TEXT] [--media ARCHIVE] "
    "[--soundfont FILE.sf2] [--section KIND:FILE]...",
    "copy the viewer and append a presentation to it",
    &run,
    "Copies the viewer executable (default: the pellux-viewer beside pellux-pack, or the\n"
    "installed one) to OUT, a Linux or a Windows one (--viewer pellux-viewer.exe makes a\n"
    "presentation for Windows),\n"
    "makes it executable and appends a payload whose sections come in the order given\n"
    "(a sound font first of all):\n"
    "  --gif FILE          a GIF picture (kind 1)\n"
    "  --media ARCHIVE     a media package archive made by 'pellux-pack package' (kind 2)\n"
    "  --author TEXT       the author text (kind 3, at most 255 bytes are shown)\n"
    "  --homepage TEXT     the homepage address (kind 4)\n"
    "  --soundfont FILE    a General MIDI sound font (SoundFont 2) for the MIDI sounds,\n"
    "                      used before any installed one (kind 5)\n"
    "  --section KIND:FILE any section kind 0..255 with a file's bytes",
});
}  // namespace

}  // namespace pellux
