// The least CPU a plain X client with one connection spends to show a
// 480 x 360 picture that changes every 96 ms (16 frames of 80 ms played at
// 12 ms a delay unit), by each road a viewer can take to the screen:
//   server-frames   every frame uploaded once as a server pixmap, then one
//                   copy area + flush a frame;
//   shared-ready    one shared-memory image already holding the frame, put
//                   + sync a frame, no pixel work;
//   shared-copy     one copy of a ready 32-bit frame into the segment, then
//                   put + sync;
//   shared-palette  the frame's 8-bit indices expanded through a 256-colour
//                   table into the segment, then put + sync;
//   handover        the timer thread hands put + sync to a second thread and
//                   waits for it, no pixel work.
// Each road runs in a fresh process of its own (no road inherits another's
// heap, caches or connection), timed by its own clock on absolute deadlines,
// sleeping in poll() on the connection between frames. The roads are
// interleaved in every repetition so that a shared machine's load falls on
// all of them alike; per road it prints the medians of the CPU % of a core
// and the CPU microseconds and voluntary context switches a frame, both
// over the whole process, and the ratio to server-frames.
// Usage: frame_show_cost [--reps N] [--seconds S] [--display :N]
// Without --display it runs on an Xvfb of its own. Run by hand.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/viewer/own_x_server.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 360;
constexpr int kFrames = 16;
constexpr size_t kPixels = size_t(kWidth) * kHeight;
constexpr int64_t kFramePeriodNs = 96'000'000;

const std::array<const char*, 5> kRoads = {"server-frames", "shared-ready", "shared-copy", "shared-palette",
                                           "handover"};

int64_t monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Every thread of the process, to the nanosecond.
double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Voluntary context switches of the whole process: each is a sleep that
// something later woke.
long voluntarySwitches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw;
}

struct TDisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayConnection = std::unique_ptr<Display, TDisplayCloser>;

DisplayConnection openDisplay(const std::string& name) {
  DisplayConnection display(XOpenDisplay(name.c_str()));
  if (!display) throw std::runtime_error("cannot open the display " + name);
  if (!XShmQueryExtension(display.get()))
    throw std::runtime_error("the X server at " + name + " has no MIT-SHM (shared memory) extension");
  return display;
}

// Catches the X errors of a few requests, which by default end the program.
class TXErrorTrap {
public:
  explicit TXErrorTrap(Display* display) : display_(display) {
    XSync(display_, False);
    failed_ = false;
    previous_ = XSetErrorHandler(record);
  }
  ~TXErrorTrap() { XSetErrorHandler(previous_); }
  TXErrorTrap(const TXErrorTrap&) = delete;
  TXErrorTrap& operator=(const TXErrorTrap&) = delete;

  bool failed() {
    XSync(display_, False);
    return failed_;
  }

private:
  static int record(Display*, XErrorEvent*) {
    failed_ = true;
    return 0;
  }
  static inline bool failed_ = false;
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

// A mapped top-level window the size of the picture and the GC that draws
// on it.
class TShowWindow {
public:
  explicit TShowWindow(Display* display) : display_(display) {
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, kWidth, kHeight, 0, 0, 0);
    // No graphics exposures: each copy area would otherwise bring back a
    // NoExpose event, and with it a second wake-up a frame.
    XGCValues values{};
    values.graphics_exposures = False;
    gc_ = XCreateGC(display_, window_, GCGraphicsExposures, &values);
    XSelectInput(display_, window_, ExposureMask);
    XMapWindow(display_, window_);
    waitUntilShown();
  }
  ~TShowWindow() {
    XFreeGC(display_, gc_);
    XDestroyWindow(display_, window_);
  }
  TShowWindow(const TShowWindow&) = delete;
  TShowWindow& operator=(const TShowWindow&) = delete;

  Window window() const { return window_; }
  GC gc() const { return gc_; }

private:
  // Puts before the first expose could land on an unmapped window, which
  // costs the server nothing.
  void waitUntilShown() {
    const int64_t giveUp = monotonicNs() + 10'000'000'000;
    XEvent event;
    while (!XCheckTypedWindowEvent(display_, window_, Expose, &event)) {
      if (monotonicNs() > giveUp) throw std::runtime_error("the window was never shown");
      pollfd connection{ConnectionNumber(display_), POLLIN, 0};
      poll(&connection, 1, 100);
    }
  }

  Display* display_;
  Window window_ = 0;
  GC gc_ = nullptr;
};

// One 32-bit ZPixmap image of the picture's size in a shared-memory segment
// the server has attached read-only.
class TSharedImage {
public:
  explicit TSharedImage(Display* display) : display_(display) {
    const int screen = DefaultScreen(display_);
    image_ = XShmCreateImage(display_, DefaultVisual(display_, screen), unsigned(DefaultDepth(display_, screen)),
                             ZPixmap, nullptr, &segment_, kWidth, kHeight);
    if (!image_) throw std::runtime_error("no shared-memory image");
    if (image_->bits_per_pixel != 32 || image_->bytes_per_line != kWidth * 4)
      throw std::runtime_error("the screen is not 32 bits a pixel (use a 24-bit TrueColor screen)");
    segment_.shmid = shmget(IPC_PRIVATE, kPixels * 4, IPC_CREAT | 0600);
    if (segment_.shmid < 0) throw std::runtime_error(std::string("shmget: ") + std::strerror(errno));
    void* address = shmat(segment_.shmid, nullptr, 0);
    // Marked for removal at once: it goes with the last detach, even if we
    // are killed.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) throw std::runtime_error(std::string("shmat: ") + std::strerror(errno));
    segment_.shmaddr = image_->data = static_cast<char*>(address);
    segment_.readOnly = True;
    TXErrorTrap trap(display_);
    XShmAttach(display_, &segment_);
    if (trap.failed()) throw std::runtime_error("the X server cannot attach our shared memory (is it on this machine?)");
    attached_ = true;
  }
  ~TSharedImage() {
    if (attached_) {
      XShmDetach(display_, &segment_);
      XSync(display_, False);
    }
    if (segment_.shmaddr) shmdt(segment_.shmaddr);
    if (image_) {
      image_->data = nullptr;  // the segment's, not Xlib's to free
      XDestroyImage(image_);
    }
  }
  TSharedImage(const TSharedImage&) = delete;
  TSharedImage& operator=(const TSharedImage&) = delete;

  uint32_t* pixels() { return reinterpret_cast<uint32_t*>(image_->data); }

  void putAndSync(Drawable target, GC gc) {
    XShmPutImage(display_, target, gc, image_, 0, 0, 0, 0, kWidth, kHeight, False);
    XSync(display_, False);
  }

private:
  Display* display_;
  XShmSegmentInfo segment_{};
  XImage* image_ = nullptr;
  bool attached_ = false;
};

// Frames kept in the server, uploaded through the shared image.
class TServerFrames {
public:
  TServerFrames(Display* display, Window window, GC gc, TSharedImage& upload, const std::vector<uint32_t>& frames)
      : display_(display) {
    const int depth = DefaultDepth(display_, DefaultScreen(display_));
    for (int f = 0; f < kFrames; ++f) {
      std::memcpy(upload.pixels(), frames.data() + size_t(f) * kPixels, kPixels * 4);
      pixmaps_.push_back(XCreatePixmap(display_, window, kWidth, kHeight, unsigned(depth)));
      upload.putAndSync(pixmaps_.back(), gc);
    }
  }
  ~TServerFrames() {
    for (Pixmap pixmap : pixmaps_) XFreePixmap(display_, pixmap);
  }
  TServerFrames(const TServerFrames&) = delete;
  TServerFrames& operator=(const TServerFrames&) = delete;

  Pixmap operator[](int frame) const { return pixmaps_[size_t(frame)]; }

private:
  Display* display_;
  std::vector<Pixmap> pixmaps_;
};

// A second thread that does the put + sync it is handed while the handing
// thread waits, as a viewer with a timer thread and a drawing thread does.
// Only one of the two threads uses the connection at a time.
class TPutThread {
public:
  explicit TPutThread(std::function<void()> put) : put_(std::move(put)), worker_([this] { serve(); }) {}
  ~TPutThread() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }
  TPutThread(const TPutThread&) = delete;
  TPutThread& operator=(const TPutThread&) = delete;

  void putAndWait() {
    std::unique_lock lock(mutex_);
    ++requested_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return served_ == requested_; });
  }

private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || served_ != requested_; });
      if (stopping_) return;
      const uint64_t request = requested_;
      lock.unlock();
      put_();
      lock.lock();
      served_ = request;
      changed_.notify_all();
    }
  }

  std::function<void()> put_;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t requested_ = 0, served_ = 0;
  bool stopping_ = false;
  std::thread worker_;  // last: it starts with every other member in place
};

// Frames that differ from one another and from pixel to pixel.
std::vector<uint32_t> trueColourFrames() {
  std::vector<uint32_t> frames(kPixels * kFrames);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
  return frames;
}
std::vector<uint8_t> indexFrames() {
  std::vector<uint8_t> frames(kPixels * kFrames);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = uint8_t((i * 7) >> 3);
  return frames;
}
std::array<uint32_t, 256> greyPalette() {
  std::array<uint32_t, 256> palette{};
  for (uint32_t i = 0; i < 256; ++i) palette[i] = i * 0x010101u;
  return palette;
}

struct RoadRun {
  double cpuSeconds = 0;
  double wallSeconds = 0;
  long frames = 0;
  long switches = 0;
};

// Sleeps in poll() on the connection until `deadline`, reading whatever
// events come meanwhile, as an event loop with a timer does.
void waitWithEvents(Display* display, int64_t deadline) {
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  for (int64_t left; (left = deadline - monotonicNs()) > 0;) {
    const timespec timeout{time_t(left / 1'000'000'000), long(left % 1'000'000'000)};
    if (ppoll(&connection, 1, &timeout, nullptr) <= 0) continue;
    if (connection.revents & (POLLERR | POLLHUP)) throw std::runtime_error("the X server went away");
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
    }
  }
}

RoadRun runRoad(const std::string& road, double seconds, const std::string& displayName) {
  DisplayConnection connection = openDisplay(displayName);
  Display* display = connection.get();
  TShowWindow shown(display);
  TSharedImage shared(display);
  const Window window = shown.window();
  const GC gc = shown.gc();

  std::vector<uint32_t> ready;
  std::vector<uint8_t> indices;
  const std::array<uint32_t, 256> palette = greyPalette();
  std::unique_ptr<TServerFrames> serverFrames;
  std::unique_ptr<TPutThread> putThread;
  std::function<void(int)> show;
  if (road == "server-frames") {
    serverFrames = std::make_unique<TServerFrames>(display, window, gc, shared, trueColourFrames());
    show = [&](int f) {
      XCopyArea(display, (*serverFrames)[f], window, gc, 0, 0, kWidth, kHeight, 0, 0);
      XFlush(display);
    };
  } else if (road == "shared-ready") {
    const std::vector<uint32_t> frames = trueColourFrames();
    std::memcpy(shared.pixels(), frames.data(), kPixels * 4);
    show = [&](int) { shared.putAndSync(window, gc); };
  } else if (road == "shared-copy") {
    ready = trueColourFrames();
    show = [&](int f) {
      std::memcpy(shared.pixels(), ready.data() + size_t(f) * kPixels, kPixels * 4);
      shared.putAndSync(window, gc);
    };
  } else if (road == "shared-palette") {
    indices = indexFrames();
    show = [&](int f) {
      const uint8_t* from = indices.data() + size_t(f) * kPixels;
      uint32_t* to = shared.pixels();
      for (size_t i = 0; i < kPixels; ++i) to[i] = palette[from[i]];
      shared.putAndSync(window, gc);
    };
  } else if (road == "handover") {
    const std::vector<uint32_t> frames = trueColourFrames();
    std::memcpy(shared.pixels(), frames.data(), kPixels * 4);
    putThread = std::make_unique<TPutThread>([&] { shared.putAndSync(window, gc); });
    show = [&](int) { putThread->putAndWait(); };
  } else {
    throw std::runtime_error("no road called " + road);
  }

  RoadRun run;
  const long switchesBefore = voluntarySwitches();
  const double cpuBefore = processCpuSeconds();
  const int64_t start = monotonicNs();
  const int64_t length = int64_t(seconds * 1e9);
  for (int64_t deadline = start; monotonicNs() - start < length;) {
    deadline += kFramePeriodNs;
    waitWithEvents(display, deadline);
    show(int(run.frames++ % kFrames));
  }
  run.cpuSeconds = processCpuSeconds() - cpuBefore;
  run.wallSeconds = double(monotonicNs() - start) * 1e-9;
  run.switches = voluntarySwitches() - switchesBefore;
  return run;
}

// Runs one road in a fresh copy of this program and reads its figures.
RoadRun runRoadApart(const std::string& road, double seconds, const std::string& displayName) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("no pipe for a road's figures");
  const std::string secondsText = std::to_string(seconds);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execl("/proc/self/exe", "frame_show_cost", "--run", road.c_str(), "--seconds", secondsText.c_str(), "--display",
          displayName.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string output;
  char buffer[256];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    output.append(buffer, size_t(got));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status))
    throw std::runtime_error("the " + road + " run was ended by signal " + std::to_string(WTERMSIG(status)));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the " + road + " run failed (exit code " + std::to_string(WEXITSTATUS(status)) + ")");
  RoadRun run;
  if (std::sscanf(output.c_str(), "%lf %lf %ld %ld", &run.cpuSeconds, &run.wallSeconds, &run.frames,
                  &run.switches) != 4 ||
      run.frames <= 0 || run.wallSeconds <= 0)
    throw std::runtime_error("the " + road + " run gave no figures");
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Options {
  int reps = 3;
  double seconds = 15;
  std::string display;  // empty: an Xvfb of our own
  std::string road;     // set in a child that runs one road
};

[[noreturn]] void usage(const std::string& problem) {
  std::fprintf(stderr, "frame_show_cost: %s\nusage: frame_show_cost [--reps N] [--seconds S] [--display :N]\n",
               problem.c_str());
  std::exit(2);
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      std::printf("usage: frame_show_cost [--reps N] [--seconds S] [--display :N]\n"
                  "  --reps N      repetitions, every road in each (3)\n"
                  "  --seconds S   length of each road's run (15)\n"
                  "  --display :N  use a running X server instead of an Xvfb of our own\n");
      std::exit(0);
    }
    if (i + 1 >= argc) usage(option + " needs a value");
    const char* value = argv[i + 1];
    char* end = nullptr;
    if (option == "--reps") {
      const long reps = std::strtol(value, &end, 10);
      if (*end || reps < 1 || reps > 1000) usage("--reps takes a whole number from 1 to 1000");
      options.reps = int(reps);
    } else if (option == "--seconds") {
      options.seconds = std::strtod(value, &end);
      if (*end || !(options.seconds >= 0.5 && options.seconds <= 3600)) usage("--seconds takes 0.5 to 3600");
    } else if (option == "--display") {
      options.display = value;
    } else if (option == "--run") {
      options.road = value;
    } else {
      usage("unknown option " + option);
    }
  }
  return options;
}

// The child's side: one road, its figures on stdout.
int runOneRoad(const Options& options) {
  const RoadRun run = runRoad(options.road, options.seconds, options.display);
  std::printf("%.9f %.9f %ld %ld\n", run.cpuSeconds, run.wallSeconds, run.frames, run.switches);
  return 0;
}

int compareRoads(const Options& options) {
  std::unique_ptr<pellux::bench::TOwnXServer> ownServer;
  std::string displayName = options.display;
  if (displayName.empty()) {
    ownServer = std::make_unique<pellux::bench::TOwnXServer>();
    displayName = ownServer->display();
  }
  openDisplay(displayName);  // a clear error now rather than in every child

  struct Samples {
    std::vector<double> cpuPercent, cpuMicrosPerFrame, switchesPerFrame;
  };
  std::vector<Samples> samples(kRoads.size());
  for (int rep = 0; rep < options.reps; ++rep) {
    std::fprintf(stderr, "repetition %d of %d\n", rep + 1, options.reps);
    for (size_t r = 0; r < kRoads.size(); ++r) {
      const RoadRun run = runRoadApart(kRoads[r], options.seconds, displayName);
      samples[r].cpuPercent.push_back(100 * run.cpuSeconds / run.wallSeconds);
      samples[r].cpuMicrosPerFrame.push_back(1e6 * run.cpuSeconds / double(run.frames));
      samples[r].switchesPerFrame.push_back(double(run.switches) / double(run.frames));
    }
  }

  std::printf("%d x %d, a new frame every %.0f ms, %g s a run, medians of %d runs on %s\n", kWidth, kHeight,
              double(kFramePeriodNs) / 1e6, options.seconds, options.reps,
              ownServer ? "an Xvfb of our own" : displayName.c_str());
  std::printf("CPU and switches of the whole client process; ratio: us a frame against server-frames\n");
  std::printf("%-16s %14s %12s %18s %7s\n", "road", "CPU % of core", "us a frame", "switches a frame", "ratio");
  const double baseline = median(samples[0].cpuMicrosPerFrame);
  for (size_t r = 0; r < kRoads.size(); ++r) {
    const double micros = median(samples[r].cpuMicrosPerFrame);
    char ratio[32] = "-";
    if (baseline > 0) std::snprintf(ratio, sizeof ratio, "%.2f", micros / baseline);
    std::printf("%-16s %14.3f %12.1f %18.2f %7s\n", kRoads[r], median(samples[r].cpuPercent), micros,
                median(samples[r].switchesPerFrame), ratio);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  try {
    return options.road.empty() ? compareRoads(options) : runOneRoad(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "frame_show_cost: %s\n", e.what());
    return 1;
  }
}
