#include "tools/pack/web_page_content.h"

#include <cstdio>
#include <stdexcept>

#include "hidden/fish_image.h"
#include "payload/payload_directory.h"
#include "platform/core/streams.h"
#include "sound/multimm.h"
#include "tools/lib/media_package_writer.h"
#include "tools/pack/media_archive.h"
#include "tools/pack/reader_messages.h"

namespace pellux {

namespace {
constexpr size_t kMediaSlots = 32;

class TSlotList {
public:
  explicit TSlotList(const std::string& name) : name_(name) {}

  // A package's sounds: a list (layout 2) replaces the slots before it,
  // the pair of layout 1 is added to them.
  void AddPackage(const std::vector<uint8_t>& archive, int layout, const std::string& origin) {
    std::vector<TPackageItem> items;
    try {
      items = ParsePackage(RestoreArchiveBytes(archive), layout);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "pellux-pack: warning: %s: %s: %s; its sounds are left out\n", name_.c_str(),
                   origin.c_str(), Explained(e.what()).c_str());
      return;
    }
    if (layout == 2) sounds_.clear();
    for (TPackageItem& item : items) {
      if (item.ignoredByViewer || sounds_.size() >= kMediaSlots) continue;
      if (item.kind != mkMidi && item.kind != mkWave && item.kind != mkMp3) continue;
      TWebPageSound sound;
      sound.kind = item.kind;
      // A MIDI sound goes in once export has rendered it.
      if (item.kind == mkMidi)
        sound.note = "A MIDI sound (slot " + std::to_string(sounds_.size() + 1) + ") is not included in this page";
      else
        sound.data = std::move(item.data);
      sounds_.push_back(std::move(sound));
    }
  }

  std::vector<TWebPageSound> Take() { return std::move(sounds_); }

private:
  std::string name_;
  std::vector<TWebPageSound> sounds_;
};

void addHiddenPackage(const std::vector<uint8_t>& gif, TSlotList& slots) {
  TMemoryStream stream;
  stream.WriteBuffer(gif.data(), static_cast<int64_t>(gif.size()));
  TFishImage reader;
  try {
    reader.LoadCarrier(stream);
  } catch (const std::exception&) {
    return;  // the viewer finds nothing hidden in it either
  }
  if (!reader.HasPayload()) return;
  const TFishHeader& header = reader.HiddenHeader();
  if ((header.Flags & 1) == 0 && header.PackageKind != 1) return;
  TMemoryStream data;
  reader.ExtractPayload(&data);
  const int layout = header.PackageKind & 0xFF;
  if (layout == 1 || layout == 2) slots.AddPackage(data.Bytes(), layout, "the hidden package");
}
}  // namespace

TWebPageContent ReadWebPageContent(const std::vector<uint8_t>& file, const std::string& name) {
  TMemoryStream stream;
  stream.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
  const TPayloadDirectory directory = ReadPayloadDirectory(stream);
  if (directory.status == TPayloadStatus::psDamaged)
    throw std::runtime_error(name + ": the payload is damaged (its directory reaches past the end of the file)");
  TWebPageContent content;
  content.authorRaw = "Pellux";
  content.homePageRaw = "https://pellux-viewer.example/";
  TSlotList slots(name);
  if (directory.status == TPayloadStatus::psNoMagic) {
    if (file.size() < 3 || file[0] != 'G' || file[1] != 'I' || file[2] != 'F')
      throw std::runtime_error(name + ": neither a presentation (no payload) nor a GIF file");
    content.gif = file;
  } else {
    int media = 0;
    for (const TPayloadSection& section : directory.sections) {
      std::vector<uint8_t> data(file.begin() + section.dataOffset,
                                file.begin() + section.dataOffset + section.length);
      switch (section.kind) {
        case skGif: content.gif = std::move(data); break;
        case skAuthor:
        case skHomePage:
          // Single-byte text under an 8-bit count, as the viewer reads it.
          if (data.size() > 255) data.resize(255);
          (section.kind == skAuthor ? content.authorRaw : content.homePageRaw).assign(data.begin(), data.end());
          break;
        case skMediaPackage: slots.AddPackage(data, 2, "media section " + std::to_string(++media)); break;
        default: break;
      }
    }
    if (content.gif.empty()) throw std::runtime_error(name + ": the presentation carries no picture");
  }
  addHiddenPackage(content.gif, slots);
  content.sounds = slots.Take();
  return content;
}

}  // namespace pellux
