// pellux-pack package: sounds with their trigger frames as a compressed
// media package, ready for 'build --media' or 'hide'.
#include <cstdio>
#include <map>
#include <string>

#include "platform/core/streams.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/media_package_writer.h"
#include "tools/lib/file_identity.h"
#include "tools/lib/output_file.h"
#include "tools/pack/args.h"
#include "tools/pack/check_report.h"
#include "tools/pack/sound_checks.h"

namespace pellux {

namespace {
// framesGiven tells FILE@ with an empty list from plain FILE; frames is empty in both, and layout
// 1 treats the two differently for its MIDI sound.
struct SoundArg {
  uint8_t kind;
  std::string path;
  std::vector<uint16_t> frames;
  bool framesGiven;
};

SoundArg parseSound(uint8_t kind, const std::string& argument) {
  SoundArg sound{kind, argument, {}, false};
  auto at = argument.rfind('@');
  if (at == std::string::npos) return sound;
  sound.path = argument.substr(0, at);
  sound.framesGiven = true;
  std::string list = argument.substr(at + 1);
  size_t start = 0;
  // For "0,5", of size 3, start goes 0, 2, 4: the pieces are "0" and "5", and 4 ends the loop. At
  // start equal to size the piece is empty, as after a trailing comma, and is skipped.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string one = list.substr(start, comma - start);
    // The range matches uint16_t, so the cast keeps the number. Frames stay in the order given,
    // duplicates included.
    if (!one.empty()) sound.frames.push_back(static_cast<uint16_t>(ParseInteger(one, 0, 65535, "frame number")));
    start = comma + 1;
  }
  if (sound.frames.size() > 128) throw UsageError{"a sound has at most 128 trigger frames"};
  return sound;
}

// Only text is lowered, so suffix has to be passed in lower case; letters outside A to Z are
// compared as they are.
bool endsWithNoCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = text[text.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

int run(const std::vector<std::string>& args) {
  TArgCursor cursor(args);
  std::string out;
  int layout = 2;
  TArchiveMethod method = TArchiveMethod::ec2;
  bool strict = false;
  std::vector<SoundArg> sounds;
  while (!cursor.done()) {
    std::string option = cursor.next();
    if (cursor.positional()) throw UsageError{"unexpected argument '" + option + "'; sounds come after --midi, --wav or --mp3"};
    if (option == "-o") {
      out = cursor.value(option);
    } else if (option == "--layout") {
      layout = static_cast<int>(ParseInteger(cursor.value(option), 1, 2, "--layout"));
    } else if (option == "--method") {
      std::string m = cursor.value(option);
      if (m == "ec2") method = TArchiveMethod::ec2;
      else if (m == "ecs") method = TArchiveMethod::ecs;
      else throw UsageError{"--method is ec2 or ecs"};
    } else if (option == "--midi") {
      sounds.push_back(parseSound(100, cursor.value(option)));
    } else if (option == "--wav") {
      sounds.push_back(parseSound(101, cursor.value(option)));
    } else if (option == "--mp3") {
      sounds.push_back(parseSound(102, cursor.value(option)));
    } else if (option == "--strict") {
      strict = true;
    } else {
      throw UsageError{"unknown option '" + option + "'"};
    }
  }
  if (out.empty()) throw UsageError{"-o OUT is required"};

  TInputFiles inputs;
  std::map<const SoundArg*, std::vector<uint8_t>> data;
  for (const auto& s : sounds) {
    data[&s] = inputs.Read(s.path);
    CheckSound(s.kind, data[&s], s.path);
  }
  inputs.RefuseAsOutput(out);
  TCheckReport report(strict);
  std::vector<uint8_t> package;
  if (layout == 2) {
    if (sounds.size() > 32) throw UsageError{"a package holds at most 32 sounds"};
    std::vector<TPackageItem> items;
    for (const auto& s : sounds) {
      items.push_back({s.kind, data[&s], s.frames});
      if (s.frames.empty())
        report.Warn(s.path + " has no trigger frame: it never plays unless the picture has a single frame");
    }
    package = BuildPackageLayout2(items);
  } else {
    const SoundArg* midi = nullptr;
    const SoundArg* wave = nullptr;
    for (const auto& s : sounds) {
      if (s.kind == 102) throw UsageError{"layout 1 holds no MP3 sounds"};
      const SoundArg*& slot = s.kind == 100 ? midi : wave;
      if (slot) throw UsageError{"layout 1 holds at most one MIDI and one WAV sound"};
      slot = &s;
    }
    if (midi && !endsWithNoCase(midi->path, ".mid")) throw UsageError{"the MIDI sound of layout 1 is a .mid file"};
    if (midi && midi->framesGiven && (midi->frames.size() != 1 || midi->frames[0] != 1))
      throw UsageError{"the MIDI sound of layout 1 always starts at frame number 1"};
    if (wave && wave->frames.empty()) throw UsageError{"the WAV sound of layout 1 needs at least one frame"};
    package = BuildPackageLayout1(midi ? ".mid" : "", midi ? data[midi] : std::vector<uint8_t>{},
                                  wave ? data[wave] : std::vector<uint8_t>{},
                                  wave ? wave->frames : std::vector<uint16_t>{});
  }
  TMemoryStream archive;
  WriteArchive(archive, {TArchiveEntry{"pellux.pkg", 0, package}}, TArchiveOptions{"", method, false});
  report.Finish();
  WriteOutputFile(out, archive.Bytes(), OutputRules{.standardOutput = true});
  std::fprintf(out == "-" ? stderr : stdout, "%s: layout %d package of %zu sounds, %zu bytes packed into %lld\n", out.c_str(), layout,
              sounds.size(), package.size(), static_cast<long long>(archive.Size()));
  return 0;
}

TPackCommandRegistration registration({
    "package",
    "package -o OUT [--layout 1|2] [--method ec2|ecs] [--strict] (--midi|--wav|--mp3) FILE[@F1,F2,...]...",
    "make a compressed media package of sounds and their trigger frames",
    &run,
    "Builds a media package from sound files, each with the 0-based frame numbers that\n"
    "start it (FILE@0,5), and compresses it into an archive (method ec2: zlib, or ecs).\n"
    "Layout 2 (default) holds up to 32 MIDI, WAV and MP3 sounds; it is what 'build --media'\n"
    "takes. Layout 1 holds at most one .mid file, always started at frame number 1, and\n"
    "one WAV sound; it can only be hidden in a picture ('hide --layout 1').\n"
    "Every sound must be what its option says (by its contents) and must open in the\n"
    "viewer's player; a sound without trigger frames is warned about (--strict refuses).\n"
    "-o - writes the archive to standard output.",
});
}  // namespace

}  // namespace pellux
