/*
 * Walks the sound packages in order and gives each playable sound the next free slot. A layout-2
 * package empties the slots filled so far, so only the sounds from the last such package onwards
 * remain. What was lost on the way is kept as text in the dropped and replaced lists for the
 * caller to report.
 */
#include "tools/lib/slot_plan.h"

#include "sound/multimm.h"

namespace pellux {

namespace {
constexpr int kSlots = 32;

std::string soundName(const SoundPackage& package, int item) {
  return package.origin + " sound " + std::to_string(item);
}
}  // namespace

SlotPlan PlanSlots(const std::vector<SoundPackage>& packages) {
  SlotPlan plan;
  for (const SoundPackage& package : packages) {
    if (package.layout == 2) {
      std::string earlier;
      for (const PlannedSlot& slot : plan.slots)
        if (earlier.find(slot.origin) == std::string::npos) earlier += (earlier.empty() ? "" : ", ") + slot.origin;
      if (!earlier.empty()) plan.replaced.push_back(earlier + " (replaced by " + package.origin + ")");
      plan.slots.clear();
    }
    int item = 0;
    for (const TPackageItem& sound : package.items) {
      ++item;
      // Skipped sounds still count as items but take no slot: if item 1 is ignored, item 2 lands
      // in slot 1.
      if (sound.ignoredByViewer) continue;
      if (static_cast<int>(plan.slots.size()) >= kSlots) {
        plan.dropped.push_back(soundName(package, item));
        continue;
      }
      PlannedSlot slot;
      slot.slot = static_cast<int>(plan.slots.size()) + 1;
      slot.origin = package.origin;
      slot.item = item;
      slot.sound = &sound;
      // Slot 3 holding MIDI is named bg3.mid from a layout-2 package, but plain bg.mid from a
      // layout-1 package.
      const std::string number = package.layout == 1 ? "" : std::to_string(slot.slot);
      if (sound.kind == mkMidi) slot.fileName = "bg" + number + ".mid";
      if (sound.kind == mkMp3) slot.fileName = "mpeg" + number + ".mp3";
      plan.slots.push_back(slot);
    }
  }
  return plan;
}

}  // namespace pellux
