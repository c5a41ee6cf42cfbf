#pragma once
// The program's windows, made in the order the program starts them.
#include <memory>

#include "app/about_dialog.h"
#include "app/viewer_form.h"

namespace pellux {

struct TProgramWindows {
  std::unique_ptr<TPelluxViewer> Viewer;
  std::unique_ptr<TGIFProperties> About;
};

// The main window first (its creation reads the payload; as the first
// window it is the application's main window), then the About dialog,
// hidden until the menu asks for it.
TProgramWindows CreateProgramWindows(TPelluxViewer::TFileOpener ownFile = {});

}  // namespace pellux
