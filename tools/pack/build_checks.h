#pragma once
// Checks made before a presentation is written: what goes in is read by the
// viewer's own readers, and what the viewer cannot show is refused
// (std::runtime_error naming the file and the reason); what it will show
// otherwise than the author may expect is warned about.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/pack/check_report.h"
#include "tools/lib/slot_plan.h"

namespace pellux {

struct PictureFacts {
  int frames = 0;
  int width = 0, height = 0;
  // The package hidden in the picture, when the viewer unpacks one.
  std::optional<SoundPackage> hidden;
};

// Loads the GIF as the viewer's start-up does: the hidden-data reader over
// the picture, then the hidden package when the viewer would unpack it.
// Warnings of the GIF reader go to the report.
PictureFacts CheckPicture(const std::vector<uint8_t>& gif, const std::string& name, TCheckReport& report);
// The layout-2 package a media archive restores to, as the viewer reads it.
SoundPackage ReadMediaArchive(const std::vector<uint8_t>& archive, const std::string& name);
// Every sound of a package matches its kind and opens in the viewer's player.
void CheckPackageSounds(const SoundPackage& package);
// Sounds dropped or replaced, and trigger frames that never come. Without a
// picture only sounds without any trigger frame are warned about.
void CheckSlots(const SlotPlan& plan, const PictureFacts* picture, TCheckReport& report);
// A picture larger than a common screen: how the window will show it.
void CheckPictureSize(const PictureFacts& picture, const std::string& name, TCheckReport& report);
// Texts the viewer cuts, a homepage it will not open.
void CheckAuthorText(const std::string& text, TCheckReport& report);
void CheckHomepageText(const std::string& text, TCheckReport& report);

// Refuses a file that is not a SoundFont 2 bank (RIFF form "sfbk").
void CheckSoundFont(const std::vector<uint8_t>& font);
// Refuses a --viewer that is not one of our viewers; warns when a copy of
// the Windows viewer is named `out` without ".exe" ("" when it has no name).
void CheckViewer(const std::vector<uint8_t>& viewer, const std::string& name, const std::string& out,
                 TCheckReport& report);

}  // namespace pellux
