#pragma once
// The media slots a presentation ends up with, worked out the way the
// viewer fills them: packages in the order it reads them (media sections in
// file order, then the package hidden in the picture); a layout-2 package
// starts again at slot 1, a layout-1 package appends; 32 slots at most.
#include <string>
#include <vector>

#include "tools/lib/media_package_writer.h"

namespace pellux {

struct SoundPackage {
  std::string origin;  // how a user names it: "media section 2", "hidden package"
  int layout = 2;
  std::vector<TPackageItem> items;
};

struct PlannedSlot {
  int slot = 0;  // 1..32
  std::string origin;
  int item = 0;  // 1-based position in its package
  const TPackageItem* sound = nullptr;
  // The temporary file the viewer plays it from; empty for a WAV sound.
  std::string fileName;
};

struct SlotPlan {
  std::vector<PlannedSlot> slots;
  std::vector<std::string> dropped;   // sounds past the 32nd slot
  std::vector<std::string> replaced;  // packages a later layout-2 package replaces
};

// `packages` must outlive the plan: slots point at their items.
SlotPlan PlanSlots(const std::vector<SoundPackage>& packages);

}  // namespace pellux
