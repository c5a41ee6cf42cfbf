#pragma once
// How a worker wakes the GUI thread asleep in the toolkit's event loop: one
// write to an event descriptor the loop watches. Requests that arrive
// before the loop reads it add to the same count, so one wake serves them
// all. The loop then runs the queued steps and shows what they drew on the
// picture controls' canvases at once, before it sleeps again; the workers
// never touch the toolkit or the display.
namespace pellux {

class TGuiThreadWake {
public:
  // On the GUI thread, before the display opens on its thread (the toolkit's
  // descriptor list is not shared between threads).
  TGuiThreadWake();
  ~TGuiThreadWake();
  TGuiThreadWake(const TGuiThreadWake&) = delete;
  TGuiThreadWake& operator=(const TGuiThreadWake&) = delete;

  // Any thread.
  void Wake() const;

private:
  static void readable(int fd, void* self);
  int fd_;
};

}  // namespace pellux
