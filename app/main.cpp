// Program entry: the main window, then the About dialog, then the loop.
// Nothing of the command line, settings or environment is read.
#include "app/about_glyph.h"
#include "app/program_windows.h"
#include "gif/gif_unit_startup.h"
#include "platform/core/sudden_end.h"
#include "platform/os/temp_folder.h"
#include "platform/os/termination_signals.h"
#include "platform/sound/sound_service.h"
#include "platform/threads/gui_queue.h"
#include "platform/threads/thread.h"
#include "platform/ui/application.h"

using namespace pellux;

int main() {
  // A sudden end (the display gone) silences the sounds before the private
  // folder that holds their files goes.
  TSuddenEndStep silence([] { platform_sound::SilenceSoundForExit(); });
  // What runs of ours that were killed or crashed left in the temporary
  // folder goes before this run makes its own.
  TPrivateTempDir::RemoveStaleFolders();
  // A request to end closes the window as File > Exit does, so its clean-up
  // runs (painters stopped, sounds closed, files and folder removed).
  TTerminationSignals endRequests([] { TGuiThreadQueue::Post([] { Application().Terminate(); }); });
  // Task bars and window switchers show the About button's globe.
  Application().SetIdentity(TProgramIdentity{"pellux-viewer", "PelluxViewer", MakeProgramIcons()});
  InitializeGIFUnit();
  // A painter that runs inside a draw keeps the windows alive between frames.
  SetGIFMessagePump([] { Application().ProcessMessages(); });
  auto [viewer, about] = CreateProgramWindows();
  Application().Run(*viewer);
  // Release order: the window's clean-up stops the painters and closes the
  // sounds; the audio output falls silent before any player's data goes (its
  // device closes with the process, without waiting for a drain).
  viewer->Destroy();
  // Stopped painters free themselves through steps left in the queue.
  WaitForThreadObjectsFreed(5000);
  platform_sound::SilenceSoundForExit();
  viewer.reset();
  about.reset();
  FinalizeGIFUnit();
  return 0;
}
