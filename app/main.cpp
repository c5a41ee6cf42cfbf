// Program entry: the main window, then the About dialog, then the loop.
// Nothing of the command line, settings or environment is read.
#include "app/about_dialog.h"
#include "app/viewer_form.h"
#include "platform/ui/application.h"

int main() {
  std::unique_ptr<TPelluxViewer> viewer = TPelluxViewer::Create();
  auto about = std::make_unique<TGIFProperties>();
  viewer->AboutDialog = about.get();
  Application().Run(*viewer);
  // Release order: the window's clean-up stops painters and closes sounds.
  viewer->Destroy();
  viewer.reset();
  about.reset();
  return 0;
}
