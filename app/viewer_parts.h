#pragma once
// What the main window holds of the lower modules.
#include <memory>

#include "archive/backup_file.h"
#include "gif/gif_image.h"
#include "hidden/fish_image.h"
#include "platform/os/services.h"

namespace pellux {

class TPelluxViewerParts {
public:
  TPelluxViewerParts();
  TPrivateTempDir TempDir;
  TBackupFile BackupFile1;
  std::unique_ptr<TFishImage> FishImage;
};

}  // namespace pellux
