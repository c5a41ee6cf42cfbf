// Program entry: the main window, then the About dialog, then the loop.
// Nothing of the command line, settings or environment is read.
#include "app/about_dialog.h"
#include "app/about_glyph.h"
#include "app/viewer_form.h"
#include "gif/gif_unit_startup.h"
#include "platform/os/termination_signals.h"
#include "platform/sound/sound_service.h"
#include "platform/threads/gui_queue.h"
#include "platform/threads/thread.h"
#include "platform/ui/application.h"

using namespace pellux;

int main() {
  // A request to end closes the window as File > Exit does, so its clean-up
  // runs (painters stopped, sounds closed, files and folder removed).
  TTerminationSignals endRequests([] { GuiThreadQueue::Post([] { Application().Terminate(); }); });
  // Task bars and window switchers show the About button's globe.
  Application().SetIdentity(TProgramIdentity{"pellux-viewer", "PelluxViewer", MakeProgramIcons()});
  InitializeGIFUnit();
  // A painter that runs inside a draw keeps the windows alive between frames.
  SetGIFMessagePump([] { Application().ProcessMessages(); });
  std::unique_ptr<TPelluxViewer> viewer = TPelluxViewer::Create();
  auto about = std::make_unique<TGIFProperties>();
  viewer->AboutDialog = about.get();
  Application().Run(*viewer);
  // Release order: the window's clean-up stops the painters and closes the
  // sounds; the audio output closes before any player's data goes.
  viewer->Destroy();
  // Stopped painters free themselves through steps left in the queue.
  WaitForThreadObjectsFreed(5000);
  platform_sound::ShutdownSound();
  viewer.reset();
  about.reset();
  FinalizeGIFUnit();
  return 0;
}
