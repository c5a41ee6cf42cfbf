#include "app/program_windows.h"

namespace pellux {

TProgramWindows CreateProgramWindows(TPelluxViewer::TFileOpener ownFile) {
  TProgramWindows windows;
  windows.Viewer = TPelluxViewer::Create(std::move(ownFile));
  windows.About = std::make_unique<TGIFProperties>();
  windows.Viewer->AboutDialog = windows.About.get();
  return windows;
}

}  // namespace pellux
