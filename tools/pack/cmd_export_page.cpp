// pellux-pack export-page: a presentation as one web page. The `export`
// command writes the same page for an output named *.html.
#include <string>
#include <vector>

#include "tools/pack/args.h"
#include "tools/pack/web_page_export.h"

namespace pellux {

namespace {
int run(const std::vector<std::string>& args) {
  ArgCursor cursor(args);
  std::vector<std::string> operands;
  std::string out;
  WebPageOptions options;
  while (!cursor.done()) {
    const std::string arg = cursor.next();
    if (cursor.positional()) operands.push_back(arg);
    else if (arg == "-o") out = cursor.value(arg);
    else if (arg == "--title") options.title = cursor.value(arg);
    else throw UsageError{"unknown option " + arg};
  }
  if (operands.size() != 1 || out.empty()) throw UsageError{"needs SHOW and -o OUT.html"};
  InputFiles inputs;
  ExportWebPage(inputs, operands[0], out, options);
  return 0;
}

PackCommandRegistration reg({
    "export-page",
    "export-page SHOW -o OUT.html [--title TEXT]",
    "write a presentation as one web page that plays it",
    &run,
    "Writes SHOW (a presentation of the payload format, Linux or Windows, or a GIF\n"
    "with hidden sounds; it is read, never run) as one self-contained HTML file:\n"
    "the viewer's engine compiled to WebAssembly plays the picture with the\n"
    "viewer's frames and times, the WAV and MP3 sounds start at their frames once\n"
    "the reader clicks or presses a key (browsers allow no sound before), and an\n"
    "About panel shows the author and homepage. The page loads nothing from\n"
    "outside itself. MIDI sounds are not included yet (a warning names them).\n"
    "--title sets the page's title (default: the viewer's caption).\n"
    "A pellux-pack built without the web page engine says so and fails.\n",
});
}  // namespace

}  // namespace pellux
