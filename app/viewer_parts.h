#pragma once
// What the main window holds of the lower modules.
#include "platform/core/os.h"

class TPelluxViewerParts {
public:
  TPrivateTempDir TempDir;
};
