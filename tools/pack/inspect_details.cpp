/*
 * Prints what a GIF or a media archive holds, using the viewer's own readers, and hands the sounds
 * found back as a package. The GIF path first checks the header, then loads the picture, and only
 * then looks for hidden data. Packages gathered this way can be given to the slot plan, which
 * prints where each sound ends up. Reader errors are printed as findings instead of being passed
 * on, so one bad section does not stop the caller.
 */
#include "tools/pack/inspect_details.h"

#include <cstdio>
#include <exception>

#include "gif/gif_image.h"
#include "hidden/fish_image.h"
#include "tools/lib/hidden_inspect.h"
#include "platform/core/streams.h"
#include "tools/pack/media_archive.h"
#include "tools/pack/reader_messages.h"
#include "tools/pack/sound_checks.h"

namespace pellux {

std::optional<SoundPackage> PrintGifDetails(const std::vector<uint8_t>& gif) {
  // 13 bytes are the signature, the version and the logical screen descriptor, so the fixed
  // offsets read below are within the data.
  if (gif.size() < 13 || gif[0] != 'G' || gif[1] != 'I' || gif[2] != 'F') {
    std::printf("  not a GIF stream\n");
    return std::nullopt;
  }
  // GIF stores these low byte first: 0x40 0x01 is 0x40 + 0x100 = 320.
  unsigned width = gif[6] | (gif[7] << 8), height = gif[8] | (gif[9] << 8);
  std::printf("  GIF%c%c%c, logical screen %u x %u\n", gif[3], gif[4], gif[5], width, height);
  try {
    TMemoryStream stream;
    stream.WriteBuffer(gif.data(), static_cast<int64_t>(gif.size()));
    stream.SetPosition(0);
    TGIFImage picture;
    picture.LoadFromStream(stream);
    std::printf("  %d frame%s\n", picture.Frames().Count(), picture.Frames().Count() == 1 ? "" : "s");
  } catch (const std::exception& e) {
    std::printf("  the GIF reader refuses it: %s\n", Explained(e.what()).c_str());
    // A picture that does not load is not searched for hidden data.
    return std::nullopt;
  }
  return PrintHiddenDetails(gif);
}

// The header alone is enough for the first line of output; the payload is extracted only when the
// viewer would unpack it. An empty result therefore means no data, data that is not unpacked, or
// data that failed to unpack.
std::optional<SoundPackage> PrintHiddenDetails(const std::vector<uint8_t>& gif) {
  auto header = hidden_writer::DescribeHiddenHeader(gif);
  if (!header) {
    std::printf("  no hidden data\n");
    return std::nullopt;
  }
  std::printf("  hidden data: package kind %d, flags %d, %d bytes, %d bit%s per sample\n", header->packageKind,
              header->flags, header->dataLength, header->bitsPerSample, header->bitsPerSample == 1 ? "" : "s");
  // Kind 1 is unpacked even with bit 0 clear; other kinds need the bit. CheckHiddenData applies
  // the same rule, so the two have to change together.
  if ((header->flags & 1) == 0 && header->packageKind != 1) {
    std::printf("  the viewer does not unpack it (flags bit 0 clear)\n");
    return std::nullopt;
  }
  // Loading the carrier, extracting, restoring and parsing can each throw; all of them end in the
  // one message below.
  try {
    TMemoryStream stream, hidden;
    stream.WriteBuffer(gif.data(), static_cast<int64_t>(gif.size()));
    stream.SetPosition(0);
    TFishImage reader;
    reader.LoadCarrier(stream);
    reader.ExtractPayload(&hidden);
    int layout = header->packageKind & 0xFF;
    std::vector<TPackageItem> items = ParsePackage(RestoreArchiveBytes(hidden.Bytes()), layout);
    std::printf("  hidden media package, layout %d, %zu sounds\n", layout, items.size());
    PrintPackageItems(items, "    ");
    // The items are moved out, so they have to be printed before this.
    return SoundPackage{"hidden package", layout, std::move(items)};
  } catch (const std::exception& e) {
    std::printf("  hidden data that the viewer cannot unpack: %s\n", Explained(e.what()).c_str());
  }
  return std::nullopt;
}

// A media section carries no layout number, so layout 2 is fixed here. The origin is left empty.
std::optional<SoundPackage> PrintMediaArchiveDetails(const std::vector<uint8_t>& archive) {
  try {
    std::vector<TPackageItem> items = ParsePackage(RestoreArchiveBytes(archive), 2);
    std::printf("  media package, layout 2, %zu sounds\n", items.size());
    PrintPackageItems(items, "    ");
    return SoundPackage{"", 2, std::move(items)};
  } catch (const std::exception& e) {
    std::printf("  media package that the viewer cannot read: %s\n", Explained(e.what()).c_str());
  }
  return std::nullopt;
}

// Takes the packages in the order given and prints nothing at all when no slot is filled and no
// sound dropped. Sounds that lost their slot to another, or found none, are listed after the
// slots.
void PrintSlotPlan(const std::vector<SoundPackage>& packages) {
  const SlotPlan plan = PlanSlots(packages);
  if (plan.slots.empty() && plan.dropped.empty()) return;
  std::printf("sound slots the viewer fills:\n");
  for (const PlannedSlot& slot : plan.slots) {
    const TPackageItem& sound = *slot.sound;
    std::printf("  slot %d: %s, %zu bytes, %s sound %d", slot.slot, SoundKindName(sound.kind), sound.data.size(),
                slot.origin.c_str(), slot.item);
    if (!slot.fileName.empty()) std::printf(", played from %s", slot.fileName.c_str());
    std::printf(", frames");
    if (sound.frames.empty()) std::printf(" (none)");
    // The first number follows a space and the others a comma: frames 3 and 7 print as ", frames
    // 3,7".
    for (size_t i = 0; i < sound.frames.size(); ++i) std::printf("%s%u", i ? "," : " ", sound.frames[i]);
    std::printf("\n");
  }
  for (const std::string& sounds : plan.replaced) std::printf("  not played: %s\n", sounds.c_str());
  for (const std::string& sound : plan.dropped) std::printf("  dropped (past slot 32): %s\n", sound.c_str());
}

}  // namespace pellux
