#include "tools/pack/presentation_contents.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "payload/payload_directory.h"
#include "hidden/fish_image.h"
#include "platform/core/streams.h"
#include "sound/multimm.h"
#include "tools/lib/media_package_writer.h"
#include "tools/lib/number_list.h"
#include "tools/pack/media_archive.h"
#include "tools/pack/reader_messages.h"

namespace pellux {

namespace {
// Here and in optionOf, a kind that is neither MIDI nor WAV is taken as MP3.
const char* extensionOf(uint8_t kind) { return kind == mkMidi ? ".mid" : kind == mkWave ? ".wav" : ".mp3"; }
const char* optionOf(uint8_t kind) { return kind == mkMidi ? "--midi" : kind == mkWave ? "--wav" : "--mp3"; }

// "picture.gif", then "picture-2.gif" for a second one.
std::string numbered(const std::string& base, int n, const std::string& extension) {
  // Counting starts at 1, and the first file gets no number, so the usual single picture has a
  // plain name.
  return n == 1 ? base + extension : base + "-" + std::to_string(n) + extension;
}

class TCollector {
public:
  explicit TCollector(std::string name) : name_(std::move(name)) {}
  void Add(std::string name, std::vector<uint8_t> bytes) { files_.push_back({std::move(name), std::move(bytes)}); }

  // The prefix keeps the names of different packages apart, since the sound numbers start again at
  // 01 for each. Sounds the viewer drops are saved too and marked in the table.
  void AddSounds(const std::string& prefix, const std::string& origin, int layout,
                 const std::vector<TPackageItem>& items) {
    int n = 0;
    for (const TPackageItem& sound : items) {
      char number[16];
      std::snprintf(number, sizeof number, "%02d", ++n);
      const std::string file = prefix + "-sound-" + number + extensionOf(sound.kind);
      const std::string frames = NumberList(sound.frames);
      // The last argument can be given back to the packing command as it is. A MIDI sound without
      // frames in the first media section gives "-" in the frames column and "--midi
      // media-1-sound-01.mid", with no "@" part.
      manifest_ += file + '\t' + (sound.kind == mkMidi ? "MIDI" : sound.kind == mkWave ? "WAV" : "MP3") + '\t' +
                   (frames.empty() ? "-" : frames) + '\t' + origin + " (layout " + std::to_string(layout) + ")" +
                   '\t' + optionOf(sound.kind) + ' ' + file + (frames.empty() ? "" : "@" + frames) +
                   (sound.ignoredByViewer ? "\t(the viewer drops it)" : "") + '\n';
      Add(file, sound.data);
    }
  }

  // The hidden data of a picture, and the sounds in it when the viewer unpacks it.
  void AddHidden(const std::vector<uint8_t>& gif) {
    TMemoryStream stream;
    stream.WriteBuffer(gif.data(), static_cast<int64_t>(gif.size()));
    TFishImage reader;
    try {
      reader.LoadCarrier(stream);
    } catch (const std::exception&) {
      return;  // a picture the reader refuses holds nothing to get back
    }
    if (!reader.HasPayload()) return;
    const TFishHeader& header = reader.HiddenHeader();
    // Unflagged data the reader gives no bytes of, as the viewer takes none:
    // say so rather than write an empty hidden.arc.
    if ((header.Flags & TFishHeader::kDataPresent) == 0 && header.PackageKind != 1) {
      std::fprintf(stderr, "pellux-pack: warning: %s: the shown picture's hidden data is marked as absent "
                           "(flags bit 0 clear), and the viewer does not unpack it; not extracted\n",
                   name_.c_str());
      return;
    }
    TMemoryStream data;
    reader.ExtractPayload(&data);
    Add("hidden.arc", data.Bytes());
    const int layout = header.PackageKind & 0xFF;
    if (layout != 1 && layout != 2) return;
    try {
      AddSounds("hidden", "hidden package", layout, ParsePackage(RestoreArchiveBytes(data.Bytes()), layout));
    } catch (const std::exception&) {
      // Data that is no package stays whole in hidden.arc.
    }
  }

  std::vector<ContentFile> Finish() {
    // No sounds means no sounds.tsv. The files are moved out at the end, so this is called once,
    // as the last step.
    if (!manifest_.empty())
      Add("sounds.tsv", bytesOf("# file\tkind\ttrigger frames\tfrom\tpackage argument\n" + manifest_));
    return std::move(files_);
  }

  static std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

private:
  std::string name_;
  std::vector<ContentFile> files_;
  std::string manifest_;
};
}  // namespace

std::vector<ContentFile> PresentationContents(const std::vector<uint8_t>& file, const std::string& name) {
  TMemoryStream stream;
  stream.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
  const TPayloadDirectory directory = ReadPayloadDirectory(stream);
  TCollector out(name);
  if (directory.status == TPayloadStatus::psDamaged)
    throw std::runtime_error(name + ": the payload is damaged (its directory reaches past the end of the file)");
  if (directory.status == TPayloadStatus::psNoMagic) {
    if (file.size() < 3 || file[0] != 'G' || file[1] != 'I' || file[2] != 'F')
      throw std::runtime_error(name + ": neither a presentation (no payload) nor a GIF file");
    out.AddHidden(file);
    return out.Finish();
  }
  int gifs = 0, media = 0, authors = 0, homepages = 0, fonts = 0, index = 0;
  std::vector<uint8_t> shown;  // the viewer shows the last picture
  for (const TPayloadSection& section : directory.sections) {
    std::vector<uint8_t> data(file.begin() + section.dataOffset, file.begin() + section.dataOffset + section.length);
    ++index;
    switch (section.kind) {
      case skGif:
        shown = data;
        out.Add(numbered("picture", ++gifs, ".gif"), data);
        break;
      case skAuthor: out.Add(numbered("author", ++authors, ".txt"), data); break;
      case skHomePage: out.Add(numbered("homepage", ++homepages, ".txt"), data); break;
      case skSoundFont: out.Add(numbered("soundfont", ++fonts, ".sf2"), data); break;
      case skMediaPackage: {
        const std::string prefix = "media-" + std::to_string(++media);
        try {
          out.AddSounds(prefix, "media section " + std::to_string(media), 2,
                        ParsePackage(RestoreArchiveBytes(data), 2));
        } catch (const std::exception& e) {
          std::fprintf(stderr, "pellux-pack: warning: %s: %s: %s; kept only as %s.arc\n", name.c_str(),
                       prefix.c_str(), Explained(e.what()).c_str(), prefix.c_str());
        }
        out.Add(prefix + ".arc", std::move(data));
        break;
      }
      default: out.Add("section-" + std::to_string(index) + "-kind-" + std::to_string(section.kind) + ".bin", data);
    }
  }
  if (gifs > 0) out.AddHidden(shown);
  return out.Finish();
}

}  // namespace pellux
