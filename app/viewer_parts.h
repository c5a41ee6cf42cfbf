#pragma once
// What the main window holds of the lower modules.
#include "archive/backup_file.h"
#include "platform/core/os.h"

class TPelluxViewerParts {
public:
  TPelluxViewerParts();
  TPrivateTempDir TempDir;
  TBackupFile BackupFile1;
};
