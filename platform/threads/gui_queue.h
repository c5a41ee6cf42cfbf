#pragma once
// The way into the GUI thread. Every step that draws on a control's canvas
// or calls an event handler runs in the GUI thread, whatever thread asks
// for it: a worker hands the step over and blocks until the GUI thread has
// run it; an exception the step throws is thrown again in the worker. A
// request whose worker was told to stop (its stop flag is set) completes
// without running, so a stopped worker is always released.
//
// The GUI thread runs the requests with Service(): its event loop does so
// when the wake hook fires (the desktop backend sets the hook to wake its
// loop), every nested loop does so too, and WaitUntil() does so while the
// GUI thread waits for a worker, running nothing else. Without any event
// loop (tests), the thread that is the GUI thread calls Service() or
// WaitUntil() itself. The queue's lock and its place among the others:
// lock_order.h.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>

namespace pellux {

class TGuiThreadQueue {
public:
  // The GUI thread is the one that started the process, unless rebound;
  // true in that thread only.
  static bool IsGuiThread();
  static void BindToCurrentThread();

  // Runs `step` in the GUI thread and returns once it has run (true), or
  // once `stopFlag` is found set before it started (false: not run). In the
  // GUI thread itself the step runs at once.
  static bool RunInGuiThread(const std::function<void()>& step, const std::atomic<bool>* stopFlag = nullptr);
  // Queues `step` for the GUI thread without waiting for it. What it
  // throws goes to the error handler, since nobody waits for it.
  static void Post(std::function<void()> step);

  // Where the GUI thread hands errors that have no waiting worker (posted
  // steps, a thread's termination handler). Without a handler they are
  // thrown again out of Service().
  static void SetErrorHandler(std::function<void(std::exception_ptr)> handler);
  static void HandleError(std::exception_ptr error);

  // GUI thread only (elsewhere they do nothing): runs every pending request,
  // returning how many ran.
  static int Service();
  // Services requests until `condition` holds (true) or timeoutMs of real
  // time pass (false; -1 waits for ever).
  static bool WaitUntil(const std::function<bool()>& condition, int64_t timeoutMs = -1);

  // Called, in the posting thread, whenever a request arrives.
  static void SetWakeHook(std::function<void()> hook);
  // A stop flag was set: releases the workers waiting on it.
  static void StopFlagChanged();
  // Something a GUI-thread wait may be waiting for changed.
  static void Poke();
  static bool HasPending();

};

}  // namespace pellux
