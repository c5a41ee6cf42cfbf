#pragma once
// What a run has written so far, for the end an interrupt brings (SIGINT,
// SIGTERM, SIGHUP; Ctrl+C, Ctrl+Break or the console closing on Windows):
// the handler removes every temporary file, and every folder the run made
// with what is in it, then ends the process with 128 + the signal's number.
// A second signal ends it at once. Everything the handler touches is kept
// in fixed slots, so it does its work without allocating or locking.
#include <string>

#include "tools/lib/unique_fd.h"

namespace pellux {

// Once, at the start of main.
void InstallInterruptCleanup();

// Where a command ends, before it says anything: an interrupt that is
// ending the run (in another thread) finishes it from here.
void StopHereIfInterrupted();

// A tag unique to this run that every temporary name carries, so that the
// handler tells this run's files in a folder from anyone else's.
const std::string& RunTag();
// ".NAME.TAG-N": a new temporary name for NAME.
std::string TemporaryNameFor(const std::string& name);

// One thing to remove when the run is interrupted, registered for as long
// as the object lives. On POSIX a folder is named by a descriptor that stays
// open meanwhile, on Windows by its path.
class TInterruptCleanup {
public:
  // A temporary file: `name` in `folder`. `file` is its open descriptor,
  // closed first where an open file cannot be removed (Windows).
  static TInterruptCleanup File(int folder, const std::string& folderPath, const std::string& name, int file);
  // The file's descriptor, once it is open.
  void FileOpened(int file);
  // This run's temporary files in a folder that was there before.
  static TInterruptCleanup RunFilesIn(int folder, const std::string& folderPath);
  // A folder this run makes: `name` in `parent`, removed whole. Registered
  // before it is made; FolderMade gives its descriptor once it is open.
  static TInterruptCleanup MadeFolder(int parent, const std::string& parentPath, const std::string& name);

  TInterruptCleanup() = default;
  ~TInterruptCleanup() { Forget(); }
  TInterruptCleanup(TInterruptCleanup&& other) noexcept;
  TInterruptCleanup& operator=(TInterruptCleanup&& other) noexcept;
  TInterruptCleanup(const TInterruptCleanup&) = delete;
  TInterruptCleanup& operator=(const TInterruptCleanup&) = delete;

  void FolderMade(int folder);
  // The file's descriptor is closed: nothing to close first any more.
  void FileClosed();
  // The thing was committed or removed: not touched on an interrupt.
  void Forget();

private:
  explicit TInterruptCleanup(int slot) : slot_(slot) {}
  int slot_ = -1;
};

// A folder made elsewhere, named by its path, removed whole on an interrupt
// for as long as the object lives.
class TInterruptCleanupOfFolder {
public:
  explicit TInterruptCleanupOfFolder(const std::string& path);
  TInterruptCleanupOfFolder(const TInterruptCleanupOfFolder&) = delete;
  TInterruptCleanupOfFolder& operator=(const TInterruptCleanupOfFolder&) = delete;

private:
  TUniqueFd parent_, folder_;  // POSIX
  TInterruptCleanup entry_;
};

// A step that creates or renames an output (made and registered together).
// It does not begin once an interrupt is ending the run; on Windows, where
// the interrupt is handled in a thread of its own, the clean-up waits for a
// step under way, so that nothing it creates escapes the clean-up.
class TOutputStep {
public:
  TOutputStep();
  ~TOutputStep();
  TOutputStep(const TOutputStep&) = delete;
  TOutputStep& operator=(const TOutputStep&) = delete;
};

// While one lives, an interrupt waits for it: a set of renames that puts a
// finished output in place is done whole. An interrupt that came meanwhile
// ends the process when it goes, the output left complete.
class TFinishingOutput {
public:
  TFinishingOutput();
  ~TFinishingOutput();
  TFinishingOutput(const TFinishingOutput&) = delete;
  TFinishingOutput& operator=(const TFinishingOutput&) = delete;
};

}  // namespace pellux
