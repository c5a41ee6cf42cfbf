#include "tools/pack/build_checks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <stdexcept>

#include "gif/gif_image.h"
#include "gif/gif_unit_startup.h"
#include "hidden/fish_image.h"
#include "platform/os/services.h"
#include "platform/core/streams.h"
#include "tools/lib/executable_kind.h"
#include "tools/lib/hidden_gif_blocks.h"
#include "tools/lib/number_list.h"
#include "tools/lib/payload_text.h"
#include "tools/pack/media_archive.h"
#include "tools/pack/reader_messages.h"
#include "tools/pack/sound_checks.h"

namespace pellux {

namespace {
// A common desktop screen; larger pictures are capped at the work area.
constexpr int kCommonScreenWidth = 1920;
constexpr int kCommonScreenHeight = 1080;
constexpr size_t kTextLimit = 255;

std::string frameList(const std::vector<uint16_t>& frames) { return NumberList(frames); }

// Image data whose code size the reader does not decode is passed over in
// silence: the frame stays black.
void warnUndecodedFrames(const std::vector<uint8_t>& gif, const std::string& name, TCheckReport& report) {
  std::vector<hidden_writer::ImageBlock> blocks;
  try {
    blocks = hidden_writer::ScanImageBlocks(gif);
  } catch (const std::exception&) {
    return;  // the reader's own warnings said what is wrong with the structure
  }
  std::string frames;
  for (size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].minCodeSize >= 12) AppendToNumberList(frames, i);
  if (!frames.empty())
    report.Warn(name + ": frame " + frames + " has an LZW code size of 12 or more, which no GIF decoder reads; "
                "the viewer shows it black, without a message");
}

std::string slotName(const PlannedSlot& slot) {
  return "slot " + std::to_string(slot.slot) + " (" + slot.origin + " sound " + std::to_string(slot.item) + ", " +
         SoundKindName(slot.sound->kind) + ")";
}
}  // namespace

PictureFacts CheckPicture(const std::vector<uint8_t>& gif, const std::string& name, TCheckReport& report) {
  InitializeGIFUnit();
  PictureFacts facts;
  std::set<std::string> warnings;
  TGIFImage picture;
  picture.OnGIFWarning = [&warnings](TGIFObject*, int, const std::string& message) { warnings.insert(message); };
  TFishImage reader;
  reader.SetCarrier(&picture);
  TMemoryStream stream;
  stream.WriteBuffer(gif.data(), static_cast<int64_t>(gif.size()));
  try {
    reader.LoadCarrier(stream);
  } catch (const std::exception& e) {
    reader.ReleaseCarrier();
    throw std::runtime_error(name + ": the viewer cannot show this picture: " + Explained(e.what()));
  }
  facts.frames = picture.Frames().Count();
  facts.width = picture.GetWidth();
  facts.height = picture.GetHeight();
  for (const std::string& warning : warnings)
    report.Warn(name + ": the GIF reader warns \"" + warning + "\": the picture may show black or incomplete frames");
  warnUndecodedFrames(gif, name, report);

  const TFishHeader& header = reader.HiddenHeader();
  const bool unpacked = reader.HasPayload() && ((header.Flags & 1) != 0 || header.PackageKind == 1);
  if (unpacked) {
    const int layout = header.PackageKind & 0xFF;
    try {
      TMemoryStream hidden;
      reader.ExtractPayload(&hidden);
      if (layout == 1 || layout == 2)
        facts.hidden = SoundPackage{"hidden package", layout, ParsePackage(RestoreArchiveBytes(hidden.Bytes()), layout)};
    } catch (const std::exception& e) {
      reader.ReleaseCarrier();
      throw std::runtime_error(name + ": the viewer cannot unpack the data hidden in this picture: " +
                               Explained(e.what()));
    }
  }
  reader.ReleaseCarrier();
  return facts;
}

// Restoring and parsing are guarded separately so that the message tells a damaged archive from
// one that restores but holds something else. The origin is left blank for the caller to fill in.
SoundPackage ReadMediaArchive(const std::vector<uint8_t>& archive, const std::string& name) {
  std::vector<uint8_t> package;
  try {
    package = RestoreArchiveBytes(archive);
  } catch (const std::exception& e) {
    throw std::runtime_error(name + ": " + Explained(e.what()));
  }
  try {
    return SoundPackage{"", 2, ParsePackage(package, 2)};
  } catch (const std::exception& e) {
    throw std::runtime_error(name + ": the archive does not hold a layout-2 media package (" +
                             std::string(e.what()) + "); a package section is always read as layout 2");
  }
}

// Stops at the first bad sound, since CheckSound is given no report to write to. Items are
// numbered from 1, as in the slot plan, so both name the same sound alike.
void CheckPackageSounds(const SoundPackage& package) {
  int item = 0;
  for (const TPackageItem& sound : package.items) {
    ++item;
    CheckSound(sound.kind, sound.data, package.origin + " sound " + std::to_string(item));
  }
}

void CheckSlots(const SlotPlan& plan, const PictureFacts* picture, TCheckReport& report) {
  for (const std::string& sounds : plan.replaced)
    report.Warn("the sounds of " + sounds + " never play: a layout-2 package replaces the slots of earlier ones");
  if (!plan.dropped.empty()) {
    std::string list;
    for (const std::string& sound : plan.dropped) list += (list.empty() ? "" : ", ") + sound;
    report.Warn("the viewer has 32 sound slots; these sounds are dropped: " + list);
  }
  // A picture of one frame plays every sound at start-up.
  if (picture && picture->frames < 2) return;
  for (const PlannedSlot& slot : plan.slots) {
    const std::vector<uint16_t>& frames = slot.sound->frames;
    if (frames.empty()) {
      report.Warn(slotName(slot) + " has no trigger frame: it never plays" +
                  (picture ? "" : " unless the picture has a single frame"));
      continue;
    }
    if (!picture) continue;
    std::vector<uint16_t> late;
    for (uint16_t f : frames)
      if (f >= picture->frames) late.push_back(f);
    if (late.empty()) continue;
    report.Warn(slotName(slot) + ": trigger frame" + (late.size() == 1 ? " " : "s ") + frameList(late) +
                (late.size() == 1 ? " never comes" : " never come") + " (the picture's frames are 0 to " + std::to_string(picture->frames - 1) + ")" +
                (late.size() == frames.size() ? "; the sound never plays" : ""));
  }
}

void CheckPictureSize(const PictureFacts& picture, const std::string& name, TCheckReport& report) {
  const bool wide = picture.width > kCommonScreenWidth, tall = picture.height > kCommonScreenHeight;
  if (!wide && !tall) return;
  std::string how = wide && tall ? "the picture is stretched (squeezed) to fit it"
                                 : "the picture is not stretched: it is drawn centred and cut off at the window's edges";
  report.Warn(name + ": the picture is " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
              ", larger than a common " + std::to_string(kCommonScreenWidth) + " x " +
              std::to_string(kCommonScreenHeight) + " screen; there the window is capped at the screen's work area "
              "(at most " + std::to_string(kCommonScreenWidth) + " x " + std::to_string(kCommonScreenHeight) +
              ") and " + how);
}

void CheckAuthorText(const std::string& text, TCheckReport& report) {
  if (text.size() > kTextLimit)
    report.Warn("--author is " + std::to_string(text.size()) + " bytes; the viewer shows only the first 255");
}

void CheckHomepageText(const std::string& text, TCheckReport& report) {
  if (text.size() > kTextLimit)
    report.Warn("--homepage is " + std::to_string(text.size()) + " bytes; the viewer keeps only the first 255");
  const std::string kept = text.substr(0, std::min(text.size(), kTextLimit));
  if (CheckedWebAddress(kept).empty())
    report.Warn("--homepage \"" + ShownPayloadText(std::vector<uint8_t>(kept.begin(), kept.end())) + "\": the viewer opens only http:// and https:// addresses (or www. hosts) "
                "without spaces or control characters; clicking it will open nothing");
}

void CheckSoundFont(const std::vector<uint8_t>& font) {
  // The length test comes first so that the comparisons stay inside the buffer. Bytes 4 to 7 hold
  // the RIFF length, which is not compared; nothing beyond this 12-byte header is examined.
  if (font.size() < 12 || std::memcmp(font.data(), "RIFF", 4) != 0 || std::memcmp(font.data() + 8, "sfbk", 4) != 0)
    throw std::runtime_error("--soundfont: not a SoundFont 2 file (no RIFF \"sfbk\" header)");
}

void CheckViewer(const std::vector<uint8_t>& viewer, const std::string& name, const std::string& out,
                 TCheckReport& report) {
  if (!IsViewerProgram(viewer))
    throw std::runtime_error("--viewer " + name + ": not a Pellux viewer (" + DescribeExecutable(viewer) +
                             " without the viewer's window class); give pellux-viewer or pellux-viewer.exe");
  std::string ending = out.size() >= 4 ? out.substr(out.size() - 4) : "";
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!out.empty() && IsWindowsProgram(viewer) && ending != ".exe")
    report.Warn(out + ": a presentation for Windows; without a name ending in .exe, Windows will not start it "
                "(name it " + out + ".exe)");
}

}  // namespace pellux
