// What pellux-pack's inspect and extract read from a presentation someone
// else made: media packages of either layout, the slots they fill, and the
// length of each sound. No crash, no read outside the input.
#include <cstdint>
#include <exception>
#include <vector>

#include "platform/sound/sound_service.h"
#include "tools/lib/media_package_writer.h"
#include "tools/lib/slot_plan.h"

using namespace pellux;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the layout; the rest is the package, read once as
  // a section package and once as a hidden one after it.
  const int layout = (data[0] & 1) + 1;
  const std::vector<uint8_t> bytes(data + 1, data + size);
  std::vector<SoundPackage> packages;
  try {
    packages.push_back({"section", 2, ParsePackage(bytes, 2)});
  } catch (const std::exception&) {
  }
  try {
    packages.push_back({"hidden", layout, ParsePackage(bytes, layout)});
  } catch (const std::exception&) {
  }
  const SlotPlan plan = PlanSlots(packages);
  if (plan.slots.size() > 32) __builtin_trap();
  for (const PlannedSlot& slot : plan.slots) {
    const std::vector<uint8_t>& sound = slot.sound->data;
    (void)platform_sound::SoundSeconds(slot.sound->kind, sound.data(), sound.size());
  }
  // Any bytes as any kind of sound.
  for (uint8_t kind : {uint8_t(100), uint8_t(101), uint8_t(102)})
    (void)platform_sound::SoundSeconds(kind, bytes.data(), bytes.size());
  return 0;
}
