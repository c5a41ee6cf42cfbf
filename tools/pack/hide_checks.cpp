#include "tools/pack/hide_checks.h"

#include "tools/pack/build_checks.h"
#include "tools/pack/media_archive.h"

namespace pellux {

void CheckHiddenData(const std::vector<uint8_t>& carrier, const std::string& carrierName,
                     const std::vector<uint8_t>& data, const std::string& dataName,
                     const hidden_writer::HideOptions& options, TCheckReport& report) {
  PictureFacts picture = CheckPicture(carrier, carrierName, report);
  CheckPictureSize(picture, carrierName, report);
  const int layout = options.packageKind & 0xFF;
  const bool unpacked = (options.flags & 1) != 0 || options.packageKind == 1;
  if (!unpacked || (layout != 1 && layout != 2)) return;
  SoundPackage package{"hidden package", layout, {}};
  try {
    package.items = ParsePackage(RestoreArchiveBytes(data), layout);
  } catch (const std::exception& e) {
    // hide also places any data for the reader's own tests; say what the
    // viewer will make of it.
    report.Warn(dataName + ": not a layout-" + std::to_string(layout) + " media package (" + e.what() +
                "): the viewer will stop at start-up with an error box");
    return;
  }
  CheckPackageSounds(package);
  CheckSlots(PlanSlots({package}), &picture, report);
}

}  // namespace pellux
