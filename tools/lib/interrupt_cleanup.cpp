#include "tools/lib/interrupt_cleanup.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace pellux {

namespace {
enum Kind : int { kFile, kRunFiles, kMadeFolder };
constexpr int kFree = 0, kFilling = 1, kLive = 2;

struct Slot {
  std::atomic<int> state{kFree};
  int kind = kFile;
  int folder = -1;                     // POSIX: the folder, or a made folder's parent
  std::atomic<int> made{-1};           // POSIX: the made folder, once open
  std::atomic<intptr_t> openFile{-1};  // Windows: the open file's handle
  char name[256] = {};                 // POSIX: the name in `folder`
#ifdef _WIN32
  wchar_t path[4096] = {};  // the file or folder
#endif
};
constexpr int kSlotCount = 32;
Slot slots[kSlotCount];

// 0 running; 1 an output being put in place; 2 the same, with an interrupt
// waiting for it; 3 ending.
constexpr int kRunning = 0, kFinishing = 1, kFinishingInterrupted = 2, kEnding = 3;
std::atomic<int> phase{kRunning};
std::atomic<int> waitingSignal{0};
std::atomic<int> stepsUnderWay{0};

char tagPattern[32] = {};  // ".TAG-", what every temporary name of this run holds

bool holdsTag(const char* name) {
  for (const char* start = name; *start; ++start) {
    int i = 0;
    while (tagPattern[i] && start[i] == tagPattern[i]) ++i;
    if (!tagPattern[i]) return true;
  }
  return false;
}

[[noreturn]] void waitForTheEnd() {
  for (;;) {
#ifdef _WIN32
    ::Sleep(INFINITE);
#else
    ::pause();
#endif
  }
}

#ifndef _WIN32
// Removes the files in `folder`: this run's only, or everything, folders
// in it too (never through a link). Entries go while the folder is read, so
// it is read again until a pass finds nothing to remove.
void removeEntries(int folder, bool onlyThisRun, int depth = 0) {
  for (int pass = 0; pass < 16; ++pass) {
    const int reader = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (reader < 0) return;
    bool removed = false;
    alignas(8) char buffer[4096];
    for (;;) {
      const long length = ::syscall(SYS_getdents64, reader, buffer, sizeof buffer);
      if (length <= 0) break;
      for (long at = 0; at < length;) {
        // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name
        unsigned short recordLength;
        std::memcpy(&recordLength, buffer + at + 16, sizeof recordLength);
        const unsigned char type = static_cast<unsigned char>(buffer[at + 18]);
        const char* name = buffer + at + 19;
        at += recordLength;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (type == DT_DIR) {
          if (onlyThisRun || depth >= 16) continue;
          const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          if (inner < 0) continue;
          removeEntries(inner, false, depth + 1);
          ::close(inner);
          if (::unlinkat(folder, name, AT_REMOVEDIR) == 0) removed = true;
          continue;
        }
        if (onlyThisRun && !holdsTag(name)) continue;
        if (::unlinkat(folder, name, 0) == 0) removed = true;
      }
    }
    ::close(reader);
    if (!removed) return;
  }
}

void removeEverything() {
  for (Slot& slot : slots)
    if (slot.state.load() == kLive && slot.kind == kFile) ::unlinkat(slot.folder, slot.name, 0);
  for (Slot& slot : slots) {
    if (slot.state.load() != kLive) continue;
    if (slot.kind == kRunFiles) removeEntries(slot.folder, true);
    if (slot.kind == kMadeFolder) {
      if (const int made = slot.made.load(); made >= 0) removeEntries(made, false);
      ::unlinkat(slot.folder, slot.name, AT_REMOVEDIR);  // only when empty
    }
  }
}

[[noreturn]] void endProcess(int signal) { ::_exit(128 + signal); }

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int signal) {
  // A second signal meets the default action: the end, at once.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int each : kSignals) ::sigaction(each, &standard, nullptr);
  for (;;) {
    int now = phase.load();
    if (now == kRunning) {
      if (!phase.compare_exchange_strong(now, kEnding)) continue;
      removeEverything();
      endProcess(signal);
    }
    if (now == kFinishing) {
      waitingSignal.store(signal);
      if (!phase.compare_exchange_strong(now, kFinishingInterrupted)) continue;
      return;
    }
    if (now == kFinishingInterrupted) return;
    waitForTheEnd();  // another thread's handler is ending the process
  }
}
#else
void removeEntries(const wchar_t* folder, bool onlyThisRun) {
  wchar_t pattern[4200];
  if (std::swprintf(pattern, 4200, L"%ls\\*", folder) < 0) return;
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    char narrow[1024];
    if (onlyThisRun &&
        (::WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, narrow, sizeof narrow, nullptr, nullptr) == 0 ||
         !holdsTag(narrow)))
      continue;
    wchar_t file[4600];
    if (std::swprintf(file, 4600, L"%ls\\%ls", folder, found.cFileName) >= 0) ::DeleteFileW(file);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

void removeEverything() {
  for (Slot& slot : slots) {
    if (slot.state.load() != kLive || slot.kind != kFile) continue;
    // An open file cannot be removed: its handle is closed under the writer.
    if (const intptr_t open = slot.openFile.exchange(-1); open != -1) ::CloseHandle(reinterpret_cast<HANDLE>(open));
    ::DeleteFileW(slot.path);
  }
  for (Slot& slot : slots) {
    if (slot.state.load() != kLive) continue;
    if (slot.kind == kRunFiles) removeEntries(slot.path, true);
    if (slot.kind == kMadeFolder) {
      removeEntries(slot.path, false);
      ::RemoveDirectoryW(slot.path);
    }
  }
}

// Other threads may hold the C library's locks: nothing of it runs after this.
[[noreturn]] void endProcess(int signal) {
  ::TerminateProcess(::GetCurrentProcess(), 128 + signal);
  waitForTheEnd();
}

BOOL WINAPI onControlEvent(DWORD event) {
  const int signal = event == CTRL_C_EVENT ? SIGINT : event == CTRL_BREAK_EVENT ? SIGBREAK : SIGTERM;
  for (;;) {
    int now = phase.load();
    if (now == kRunning) {
      if (!phase.compare_exchange_strong(now, kEnding)) continue;
      // The writer goes on meanwhile: a file it is creating is waited for.
      for (int waited = 0; stepsUnderWay.load() > 0 && waited < 5000; ++waited) ::Sleep(1);
      removeEverything();
      endProcess(signal);
    }
    if (now == kFinishing) {
      waitingSignal.store(signal);
      if (!phase.compare_exchange_strong(now, kFinishingInterrupted)) continue;
      return TRUE;
    }
    return FALSE;  // a second event: the system's default, the end
  }
}
#endif

int takeSlot(int kind, int folder, const std::string& folderPath, const std::string& name) {
  if (name.size() >= sizeof slots[0].name) throw std::runtime_error(name + ": the name is too long");
  for (int index = 0; index < kSlotCount; ++index) {
    Slot& slot = slots[index];
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
    slot.kind = kind;
    slot.folder = folder;
    slot.made.store(-1);
    slot.openFile.store(-1);
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
#ifdef _WIN32
    const std::string path = name.empty() ? folderPath : folderPath + "\\" + name;
    if (::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, slot.path, 4096) == 0) {
      slot.state.store(kFree);
      throw std::runtime_error(path + ": the name is too long");
    }
#else
    (void)folderPath;
#endif
    slot.state.store(kLive);
    return index;
  }
  throw std::logic_error("more outputs open at once than the interrupt cleanup holds");
}

// What an interrupt ends is not carried on by the thread it interrupted.
void stopWhenEnding() {
  if (phase.load() == kEnding) waitForTheEnd();
}
}  // namespace

void InstallInterruptCleanup() {
  (void)RunTag();
#ifdef _WIN32
  ::SetConsoleCtrlHandler(onControlEvent, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = onSignal;
  action.sa_flags = SA_NODEFER;  // a second signal is not held back while the first is handled
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) {
    struct sigaction previous {};
    // A signal ignored by whoever started us stays ignored (nohup).
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
#endif
}

void StopHereIfInterrupted() { stopWhenEnding(); }

const std::string& RunTag() {
  static const std::string tag = [] {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The process and the moment are mixed in: some systems' random_device
    // gives every process the same numbers.
#ifdef _WIN32
    const uint64_t process = ::GetCurrentProcessId();
#else
    const uint64_t process = static_cast<uint64_t>(::getpid());
#endif
    std::random_device device;
    std::mt19937_64 random(device() ^ (process << 32) ^
                           static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    std::string text;
    for (int i = 0; i < 10; ++i) text += letters[random() % (sizeof letters - 1)];
    std::snprintf(tagPattern, sizeof tagPattern, ".%s-", text.c_str());
    return text;
  }();
  return tag;
}

std::string TemporaryNameFor(const std::string& name) {
  static std::atomic<unsigned> counter{0};
  return "." + name + "." + RunTag() + "-" + std::to_string(counter.fetch_add(1));
}

TInterruptCleanup TInterruptCleanup::File(int folder, const std::string& folderPath, const std::string& name,
                                          int file) {
  TInterruptCleanup entry(takeSlot(kFile, folder, folderPath, name));
  entry.FileOpened(file);
  return entry;
}

TInterruptCleanup TInterruptCleanup::RunFilesIn(int folder, const std::string& folderPath) {
  return TInterruptCleanup(takeSlot(kRunFiles, folder, folderPath, ""));
}

TInterruptCleanup TInterruptCleanup::MadeFolder(int parent, const std::string& parentPath, const std::string& name) {
  return TInterruptCleanup(takeSlot(kMadeFolder, parent, parentPath, name));
}

TInterruptCleanup::TInterruptCleanup(TInterruptCleanup&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }

TInterruptCleanup& TInterruptCleanup::operator=(TInterruptCleanup&& other) noexcept {
  if (this != &other) {
    Forget();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

void TInterruptCleanup::FileOpened(int file) {
#ifdef _WIN32
  if (slot_ >= 0 && file >= 0) slots[slot_].openFile.store(static_cast<intptr_t>(::_get_osfhandle(file)));
#else
  (void)file;
#endif
}

void TInterruptCleanup::FolderMade(int folder) {
  if (slot_ >= 0) slots[slot_].made.store(folder);
}

void TInterruptCleanup::FileClosed() {
  stopWhenEnding();
  if (slot_ >= 0) slots[slot_].openFile.store(-1);
}

void TInterruptCleanup::Forget() {
  if (slot_ < 0) return;
  stopWhenEnding();
  slots[slot_].state.store(kFree);
  slot_ = -1;
}

TInterruptCleanupOfFolder::TInterruptCleanupOfFolder(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  const size_t slash = folder.find_last_of("/\\");
  if (slash == std::string::npos) return;
#ifdef _WIN32
  entry_ = TInterruptCleanup::MadeFolder(-1, folder, "");
#else
  const std::string above = slash == 0 ? "/" : folder.substr(0, slash), name = folder.substr(slash + 1);
  parent_ = TUniqueFd(::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_.valid()) return;
  folder_ = TUniqueFd(::openat(parent_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder_.valid()) return;
  entry_ = TInterruptCleanup::MadeFolder(parent_.get(), above, name);
  entry_.FolderMade(folder_.get());
#endif
}

TOutputStep::TOutputStep() {
  stepsUnderWay.fetch_add(1);
  if (phase.load() == kEnding) {
    stepsUnderWay.fetch_sub(1);
    waitForTheEnd();
  }
}

TOutputStep::~TOutputStep() { stepsUnderWay.fetch_sub(1); }

TFinishingOutput::TFinishingOutput() {
  for (;;) {
    int now = phase.load();
    if (now == kRunning && phase.compare_exchange_strong(now, kFinishing)) return;
    if (now == kEnding) waitForTheEnd();
    if (now != kRunning) throw std::logic_error("one output is put in place at a time");
  }
}

TFinishingOutput::~TFinishingOutput() {
  int now = kFinishing;
  if (phase.compare_exchange_strong(now, kRunning)) return;
  // An interrupt waited for the output: it is complete and stays.
  phase.store(kEnding);
  removeEverything();
  endProcess(waitingSignal.load());
}

}  // namespace pellux
