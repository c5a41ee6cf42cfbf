// pellux-pack extract: gets back what a presentation carries, the inverse
// of 'build', so that an author who lost the sources has them again.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "tools/lib/file_identity.h"
#include "tools/lib/native_path.h"
#include "tools/lib/output_file.h"
#include "tools/pack/args.h"
#include "tools/pack/output_folder.h"
#include "tools/pack/presentation_contents.h"

namespace pellux {

namespace {
int run(const std::vector<std::string>& args) {
  TArgCursor cursor(args);
  std::vector<std::string> operands;
  std::string item, out;
  bool force = false;
  while (!cursor.done()) {
    const std::string arg = cursor.next();
    if (cursor.positional()) operands.push_back(arg);
    else if (arg == "--force") force = true;
    else if (arg == "--item") item = cursor.value(arg);
    else if (arg == "-o") out = cursor.value(arg);
    else throw UsageError{"unknown option " + arg};
  }
  if (item.empty() != out.empty()) throw UsageError{"--item NAME and -o OUT go together"};
  if (operands.size() != (item.empty() ? 2u : 1u))
    throw UsageError{item.empty() ? "needs SHOW and OUTDIR" : "with --item, needs SHOW only"};

  TInputFiles inputs;
  const std::vector<ContentFile> contents = PresentationContents(inputs.Read(operands[0]), operands[0]);
  if (!item.empty()) {
    auto found = std::find_if(contents.begin(), contents.end(), [&](const ContentFile& f) { return f.name == item; });
    if (found == contents.end()) {
      std::string names;
      for (const ContentFile& f : contents) names += (names.empty() ? "" : ", ") + f.name;
      throw std::runtime_error(operands[0] + ": carries no " + item + " (it carries: " +
                               (names.empty() ? "nothing" : names) + ")");
    }
    inputs.RefuseAsOutput(out);
    WriteOutputFile(out, found->bytes, OutputRules{.standardOutput = true});
    return 0;
  }
  auto ours = [&contents](const std::string& name) {
    return std::any_of(contents.begin(), contents.end(), [&](const ContentFile& f) { return f.name == name; });
  };
  for (const ContentFile& f : contents) inputs.RefuseAsOutput(JoinPath(operands[1], f.name));
  TOutputFolder folder(operands[1], force, inputs, ours, "the files of the same names");
  for (const ContentFile& f : contents) folder.Write(f.name, f.bytes);
  folder.Keep();
  for (const ContentFile& f : contents)
    std::printf("%s: %zu bytes\n", ShownPath(JoinPath(operands[1], f.name)).c_str(), f.bytes.size());
  if (contents.empty()) std::printf("%s carries nothing to extract\n", operands[0].c_str());
  return 0;
}

TPackCommandRegistration reg({"extract", "extract SHOW OUTDIR [--force] | extract SHOW --item NAME -o OUT",
                             "get back the picture, texts and sounds a presentation carries", &run,
                             "Writes into OUTDIR (new or empty; --force replaces files of the same names and\n"
                             "nothing else) what SHOW carries, byte for byte as it was built:\n"
                             "  picture.gif           the GIF (picture-2.gif ... for further ones; the last is shown)\n"
                             "  author.txt, homepage.txt   the texts\n"
                             "  soundfont.sf2         the sound font it carries for its MIDI sounds\n"
                             "  media-N.arc           each media package archive, and its sounds as\n"
                             "  media-N-sound-MM.mid|.wav|.mp3\n"
                             "  hidden.arc            data hidden in the shown picture, and its sounds as\n"
                             "  hidden-sound-MM.*\n"
                             "  section-I-kind-K.bin  sections of other kinds\n"
                             "  sounds.tsv            each sound's kind, trigger frames, package and the\n"
                             "                        'package' argument that packs it again\n"
                             "SHOW may also be a GIF with hidden data. --item NAME -o OUT writes one of these\n"
                             "files alone (- for standard output). 'extract-hidden' reads hidden data only."});
}  // namespace

}  // namespace pellux
