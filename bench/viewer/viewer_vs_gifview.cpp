// Our packed viewer against gifview on the same pictures, under an Xvfb of
// its own (1920x1200, no window manager), the two interleaved in every
// repetition. Per measure and file it prints our median, gifview's and the
// ratio:
//   CPU % of a core while animating (viewer; and the X server apart), from
//   each process's CPU clock (nanoseconds, every thread, exited ones too),
//   and the viewer's wake-ups a second (voluntary context switches of its
//   live threads),
//   peak memory: the viewer's peak resident set plus the X server's growth
//   (a shared-memory canvas counted once, in the viewer's),
//   exec to first frame visible,
//   frame interval median and p10-p90 (changes under 20 ms apart merged),
//   from the captures (about every 2 ms on a large window, so a change is
//   placed only to within that) and from the server's damage reports of the
//   picture area (placed to a fraction of a millisecond: a thread of its
//   own, on a connection of its own, timestamps each report as it comes),
//   updates caught half drawn: window captures, after the first frame,
//   that equal no frame of the picture as we compose it (a viewer that
//   composes some frames otherwise fails this on those), and, for any
//   viewer, transient updates: states replaced within 20 ms.
// Usage: viewer_vs_gifview [--reps N] [--cpu-seconds S] [--measures LIST]
//                          [--pack PATH] [--corpus DIR] [--also GIF,...] [GIF...]
// LIST is a comma-separated choice of cpu (with peak memory), first, frames.
// GIF files, named by their stem, take the place of the corpus's four.
// --also adds pictures (paths in the corpus or anywhere) to the first-frame
// measure, named by their file names; their whole picture area is watched.
// Run by hand: it takes about four minutes a repetition (30 s of CPU
// measuring for each file and viewer).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <dirent.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/viewer/own_x_server.h"
#include "gif/gif_image.h"
#include "tools/lib/render_player.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMenuBar = 25;  // rows above our picture area

double nowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
void sleepMs(double ms) { std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms)); }

using pellux::bench::spawnQuietly;
using pellux::bench::stopProcess;

// CPU seconds of the whole process: its CPU clock counts every thread,
// those that have ended too, to the nanosecond (the tick counts of
// /proc/PID/stat are 10 ms coarse). NAN when the process is gone.
double cpuSeconds(pid_t pid) {
  clockid_t clock;
  timespec t{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return NAN;
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Voluntary context switches of the live threads: each one is a sleep the
// thread was later woken from.
double voluntarySwitches(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return 0;
  double total = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + entry->d_name + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::atof(line.c_str() + 24);
  }
  closedir(dir);
  return total;
}

double statusKb(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key) + 1);
  return 0;
}

// Inodes of the SysV shared-memory segments `pid` maps.
std::set<std::string> segmentInodes(pid_t pid) {
  std::set<std::string> inodes;
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, path;
    if (fields >> range >> perms >> offset >> device >> inode >> path && path.rfind("/SYSV", 0) == 0)
      inodes.insert(inode);
  }
  return inodes;
}

// Resident kB of `pid`'s mappings of the files with those inodes: the
// server's share of a canvas segment, which the viewer's VmHWM already holds.
double mappedKb(pid_t pid, const std::set<std::string>& inodes) {
  if (inodes.empty()) return 0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::string line;
  double total = 0;
  bool counting = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string first, perms, offset, device, inode;
    fields >> first;
    if (first.find('-') != std::string::npos && first.back() != ':') {
      counting = static_cast<bool>(fields >> perms >> offset >> device >> inode) && inodes.count(inode) != 0;
    } else if (counting && first == "Rss:") {
      double kb = 0;
      fields >> kb;
      total += kb;
    }
  }
  return total;
}

struct Picture {
  std::string key;
  bool extra = false;  // from --also: the first frame only
  fs::path gif;
  fs::path ours;
  int width = 0, height = 0;
  std::set<uint64_t> frames;  // hashes of every composed frame
};

uint64_t hashPixels(const uint32_t* pixels, int width, int height, size_t strideWords) {
  uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = pixels + size_t(y) * strideWords;
    for (int x = 0; x < width; ++x) {
      h ^= row[x] & 0xFFFFFF;
      h *= 1099511628211ull;
    }
  }
  return h;
}

void composeFrames(Picture& picture) {
  std::ifstream in(picture.gif, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  pellux::TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  pellux::TGIFImage image;
  image.LoadFromStream(stream);
  picture.width = image.GetWidth();
  picture.height = image.GetHeight();
  pellux::render_player::Options options;
  options.passes = 2;
  pellux::render_player::Play(image, options, [&](const pellux::render_player::PaintedFrame& frame) {
    picture.frames.insert(hashPixels(frame.pixels, frame.width, frame.height, size_t(frame.width)));
  });
}

class TXScreenWatch {
public:
  explicit TXScreenWatch(Display* display) : display_(display) { XSetErrorHandler(ignore); }

  void rememberWindows() {
    old_.clear();
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &kids, &n))
      old_.assign(kids, kids + n);
    if (kids) XFree(kids);
  }
  // A new viewable top-level window of at least 16 x 16, or 0.
  Window newWindow() {
    Window root, parent, *kids = nullptr, found = 0;
    unsigned n = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &kids, &n)) return 0;
    for (unsigned i = n; i-- > 0 && !found;) {
      if (std::find(old_.begin(), old_.end(), kids[i]) != old_.end()) continue;
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, kids[i], &a) && a.map_state == IsViewable && a.width >= 16 &&
          a.height >= 16)
        found = kids[i];
    }
    if (kids) XFree(kids);
    return found;
  }
  Display* display() const { return display_; }

private:
  static int ignore(Display*, XErrorEvent*) { return 0; }
  Display* display_;
  std::vector<Window> old_;
};

struct Viewer {
  std::string name;
  int top = 0;  // first row of the picture in the window
  std::vector<std::string> command(const Picture& p) const {
    if (name == "ours") return {p.ours.string()};
    return {"gifview", "--animate", p.gif.string()};
  }
};

// Milliseconds from exec until the middle of the picture (all of it with
// `whole`) is not one colour, or -1.
double firstFrame(TXScreenWatch& screen, const std::vector<std::string>& command, int top, bool whole) {
  screen.rememberWindows();
  const double start = nowMs();
  pid_t pid = spawnQuietly(command);
  Window window = 0;
  double seen = -1;
  while (nowMs() - start < 20000) {
    if (!window && !(window = screen.newWindow())) {
      sleepMs(1);
      continue;
    }
    XWindowAttributes a;
    if (!XGetWindowAttributes(screen.display(), window, &a)) break;
    const int h = a.height - top;
    if (h < 2) {
      sleepMs(1);
      continue;
    }
    const int rx = whole ? 0 : a.width / 4, ry = top + (whole ? 0 : h / 4);
    const int rw = whole ? a.width : a.width / 2, rh = whole ? h : h / 2;
    XImage* image = XGetImage(screen.display(), window, rx, ry, unsigned(rw), unsigned(rh), AllPlanes, ZPixmap);
    bool varies = false;
    if (image) {
      const unsigned long first = XGetPixel(image, 0, 0);
      for (int y = 0; y < image->height && !varies; ++y)
        for (int x = 0; x < image->width && !varies; ++x) varies = XGetPixel(image, x, y) != first;
      XDestroyImage(image);
    }
    if (varies) {
      seen = nowMs() - start;
      break;
    }
    sleepMs(1);
  }
  stopProcess(pid);
  return seen;
}

// Times (ms, the steady clock) at which the server reported a change of the
// window below row `top`, collected on a connection and thread of its own
// from construction until stop().
class DamageTimes {
public:
  DamageTimes(const std::string& displayName, Window window, int top) {
    display_ = XOpenDisplay(displayName.c_str());
    int event = 0, error = 0;
    if (!display_ || !XDamageQueryExtension(display_, &event, &error)) return;
    notify_ = event + XDamageNotify;
    damage_ = XDamageCreate(display_, window, XDamageReportRawRectangles);
    XSync(display_, False);
    thread_ = std::thread([this, top] { collect(top); });
  }
  ~DamageTimes() {
    stop();
    if (display_) XCloseDisplay(display_);
  }
  const std::vector<double>& stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return times_;
  }

private:
  void collect(int top) {
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    while (!done_) {
      if (!XPending(display_) && poll(&fd, 1, 20) <= 0) continue;
      const double at = nowMs();
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != notify_) continue;
        const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
        if (damage.area.y + damage.area.height > top) times_.push_back(at);
      }
    }
  }

  Display* display_ = nullptr;
  Damage damage_ = 0;
  int notify_ = -1;
  std::atomic<bool> done_{false};
  std::vector<double> times_;
  std::thread thread_;
};

// Intervals between changes, those under 20 ms apart merged into the first.
std::vector<double> mergedIntervals(const std::vector<double>& times) {
  std::vector<double> merged, intervals;
  for (size_t i = 0; i < times.size(); ++i)
    if (merged.empty() || times[i] - times[i - 1] >= 20) merged.push_back(times[i]);
  for (size_t i = 1; i < merged.size(); ++i) intervals.push_back(merged[i] - merged[i - 1]);
  return intervals;
}

struct FrameRun {
  std::vector<double> intervals;
  std::vector<double> damageIntervals;
  int updates = 0;
  int halfDrawn = 0;
  int transient = 0;
};

// Waits `waitMs` after the window appeared, then captures it for
// `captureMs`, about every millisecond.
FrameRun frames(TXScreenWatch& screen, const std::string& displayName, const std::vector<std::string>& command,
                const Picture& picture, int top, double waitMs, double captureMs) {
  FrameRun run;
  screen.rememberWindows();
  pid_t pid = spawnQuietly(command);
  Window window = 0;
  const double start = nowMs();
  while (!(window = screen.newWindow()) && nowMs() - start < 20000) sleepMs(1);
  if (!window) {
    stopProcess(pid);
    return run;
  }
  sleepMs(waitMs);
  XWindowAttributes a;
  XGetWindowAttributes(screen.display(), window, &a);
  const int w = std::min(picture.width, a.width), h = std::min(picture.height, a.height - top);
  XShmSegmentInfo segment{};
  XImage* image = XShmCreateImage(screen.display(), a.visual, unsigned(a.depth), ZPixmap, nullptr, &segment,
                                  unsigned(w), unsigned(h));
  segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
  segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  segment.readOnly = False;
  XShmAttach(screen.display(), &segment);
  XSync(screen.display(), False);
  shmctl(segment.shmid, IPC_RMID, nullptr);

  std::vector<std::pair<double, bool>> changes;  // time, shows a whole frame
  uint64_t last = 0;
  bool any = false;
  DamageTimes damage(displayName, window, top);
  const double from = nowMs();
  while (nowMs() - from < captureMs) {
    const double before = nowMs();
    if (!XShmGetImage(screen.display(), window, image, 0, top, AllPlanes)) break;
    const double at = (before + nowMs()) / 2 - from;
    const uint64_t hash = hashPixels(reinterpret_cast<const uint32_t*>(image->data), w, h,
                                     size_t(image->bytes_per_line) / 4);
    if (!any || hash != last) changes.emplace_back(at, picture.frames.count(hash) != 0);
    last = hash;
    any = true;
    sleepMs(1);
  }
  // The first change reported may be the one under way as the capture began.
  std::vector<double> reported = damage.stop();
  if (!reported.empty()) reported.erase(reported.begin());
  run.damageIntervals = mergedIntervals(reported);
  XShmDetach(screen.display(), &segment);
  shmdt(segment.shmaddr);
  image->data = nullptr;
  XDestroyImage(image);
  stopProcess(pid);

  // The first capture shows what was there before capturing began.
  if (changes.size() > 1) {
    run.updates = int(changes.size()) - 1;
    for (size_t i = 1; i < changes.size(); ++i) run.halfDrawn += !changes[i].second;
    for (size_t i = 1; i + 1 < changes.size(); ++i) run.transient += changes[i + 1].first - changes[i].first < 20;
  }
  std::vector<double> merged;
  for (size_t i = 1; i < changes.size(); ++i)
    if (merged.empty() || changes[i].first - changes[i - 1].first >= 20) merged.push_back(changes[i].first);
  for (size_t i = 1; i < merged.size(); ++i) run.intervals.push_back(merged[i] - merged[i - 1]);
  return run;
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const double pos = q * double(v.size() - 1);
  const size_t i = size_t(pos);
  const double f = pos - double(i);
  return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v[i];
}
double median(const std::vector<double>& v) { return quantile(v, 0.5); }

}  // namespace

int main(int argc, char** argv) {
  int reps = 3;
  double cpuWindow = 30;
  std::set<std::string> measures = {"cpu", "first", "frames"};
  fs::path self = fs::canonical("/proc/self/exe").parent_path();
  fs::path pack = self / "pellux-pack";
  fs::path corpus = PELLUX_CORPUS_DIR;
  std::vector<fs::path> also;
  const char* usageText =
      "usage: viewer_vs_gifview [--reps N] [--cpu-seconds S] [--measures LIST] [--pack PATH] [--corpus DIR] [--also LIST] [GIF...]\n"
      "  --reps N         repetitions, the two viewers interleaved in each (3)\n"
      "  --cpu-seconds S  length of each CPU window (30)\n"
      "  --measures LIST  comma-separated choice of cpu, first, frames (all)\n"
      "  --pack PATH      the pellux-pack that builds our presentations\n"
      "  --corpus DIR     the GIF corpus\n"
      "  --also LIST      comma-separated GIFs added to the first-frame measure\n"
      "  GIF...           pictures to measure instead of the corpus's pan, muy, glide and still\n";
  std::vector<fs::path> given;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      std::fputs(usageText, stdout);
      return 0;
    }
    if (option.rfind("-", 0) != 0) {
      given.push_back(option);
      --i;  // a file takes no value
      continue;
    }
    static const std::set<std::string> known = {"--reps", "--cpu-seconds", "--measures", "--pack", "--corpus",
                                                "--also"};
    if (!known.count(option) || i + 1 >= argc) {
      std::fprintf(stderr, "viewer_vs_gifview: %s %s\n%s", option.c_str(),
                   known.count(option) ? "needs a value" : "is not an option", usageText);
      return 2;
    }
    if (option == "--reps") reps = std::max(1, std::atoi(argv[i + 1]));
    else if (option == "--cpu-seconds") cpuWindow = std::max(1.0, std::atof(argv[i + 1]));
    else if (option == "--measures") {
      measures.clear();
      std::istringstream list(argv[i + 1]);
      for (std::string m; std::getline(list, m, ',');) measures.insert(m);
    } else if (option == "--pack") pack = argv[i + 1];
    else if (option == "--corpus") corpus = argv[i + 1];
    else if (option == "--also") {
      std::istringstream list(argv[i + 1]);
      for (std::string path; std::getline(list, path, ',');)
        if (!path.empty()) also.push_back(path);
    }
  }
  if (std::system("command -v gifview > /dev/null && command -v Xvfb > /dev/null") != 0) {
    std::fprintf(stderr, "needs gifview (gifsicle) and Xvfb\n");
    return 1;
  }
  const fs::path work = fs::temp_directory_path() / ("viewer-vs-gifview-" + std::to_string(getpid()));
  fs::create_directories(work);
  std::vector<Picture> pictures;
  const char* names[][2] = {{"pan", "bench/derived-harvesters-pan.gif"},
                            {"muy", "image-gif/samples/gifplayer-muybridge.gif"},
                            {"glide", "big/glide-opaque_gif.gif"},
                            {"still", "bench/harvesters.gif"}};
  auto addPicture = [&pictures](std::string key, fs::path gif) -> Picture& {
    Picture& p = pictures.emplace_back();
    p.key = std::move(key);
    p.gif = std::move(gif);
    return p;
  };
  if (given.empty())
    for (const auto& [key, file] : names) addPicture(key, corpus / file);
  for (const fs::path& file : given) addPicture(file.stem().string(), file);
  for (const fs::path& path : also)
    addPicture(path.stem().string(), fs::exists(path) || path.is_absolute() ? path : corpus / path).extra = true;
  for (Picture& p : pictures) {
    if (!fs::exists(p.gif)) {
      std::fprintf(stderr, "%s: missing (the corpus folder is needed)\n", p.gif.c_str());
      return 1;
    }
    p.ours = work / ("ours-" + p.key);
    const std::string build = "'" + pack.string() + "' build -o '" + p.ours.string() + "' --gif '" + p.gif.string() +
                              "' > /dev/null";
    if (std::system(build.c_str()) != 0) {
      std::fprintf(stderr, "packing %s failed\n", p.key.c_str());
      return 1;
    }
    // Only the frames measure compares captures with the composed frames.
    if (!p.extra && measures.count("frames")) composeFrames(p);
  }

  // An X server of our own, stopped however this ends.
  std::unique_ptr<pellux::bench::TOwnXServer> server;
  try {
    server = std::make_unique<pellux::bench::TOwnXServer>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  const pid_t xvfb = server->pid();
  const std::string displayName = server->display();
  setenv("DISPLAY", displayName.c_str(), 1);
  setenv("TMPDIR", work.c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Display* display = XOpenDisplay(displayName.c_str());
  if (!display || !XShmQueryExtension(display)) {
    std::fprintf(stderr, "cannot use the display %s with shared memory\n", displayName.c_str());
    return 1;
  }
  TXScreenWatch screen(display);
  const std::vector<Viewer> viewers = {{"ours", kMenuBar}, {"gifview", 0}};

  // (measure, file, viewer) -> samples
  std::map<std::tuple<std::string, std::string, std::string>, std::vector<double>> samples;
  auto add = [&](const std::string& m, const std::string& f, const std::string& v, double x) {
    samples[{m, f, v}].push_back(x);
  };
  for (int rep = 0; rep < reps; ++rep) {
    std::fprintf(stderr, "repetition %d of %d\n", rep + 1, reps);
    for (const Picture& p : pictures) {
      if (p.key == "still" || p.extra || !measures.count("cpu")) continue;
      for (const Viewer& v : viewers) {
        const double serverBefore = statusKb(xvfb, "VmRSS:");
        pid_t pid = spawnQuietly(v.command(p));
        sleepMs(3000);
        const double t0 = nowMs(), c0 = cpuSeconds(pid), x0 = cpuSeconds(xvfb), w0 = voluntarySwitches(pid);
        // The server's mapping of the viewer's canvas segment is left out:
        // those pages are counted once, in the viewer's VmHWM.
        auto serverOwnKb = [&] { return statusKb(xvfb, "VmRSS:") - mappedKb(xvfb, segmentInodes(pid)); };
        double serverPeak = serverOwnKb();
        while (nowMs() - t0 < cpuWindow * 1000) {
          sleepMs(std::min(1000.0, cpuWindow * 1000 - (nowMs() - t0)));
          serverPeak = std::max(serverPeak, serverOwnKb());
        }
        const double c1 = cpuSeconds(pid), x1 = cpuSeconds(xvfb), w1 = voluntarySwitches(pid);
        const double seconds = (nowMs() - t0) / 1000;
        if (std::isnan(c1)) std::fprintf(stderr, "%s on %s ended while measured\n", v.name.c_str(), p.key.c_str());
        else add("CPU % viewer", p.key, v.name, (c1 - c0) / seconds * 100);
        add("CPU % X server", p.key, v.name, (x1 - x0) / seconds * 100);
        add("wake-ups/s viewer", p.key, v.name, (w1 - w0) / seconds);
        const double peak = statusKb(pid, "VmHWM:");
        add("peak MB (viewer + server growth)", p.key, v.name, (peak + std::max(0.0, serverPeak - serverBefore)) / 1024);
        stopProcess(pid);
        sleepMs(500);
      }
    }
    for (const Picture& p : pictures)
      for (const Viewer& v : viewers) {
        if (!measures.count("first")) break;
        const double ms = firstFrame(screen, v.command(p), v.top, p.key == "muy" || p.extra);
        if (ms >= 0) add("first frame ms", p.key, v.name, ms);
        sleepMs(300);
      }
    for (const Picture& p : pictures) {
      if ((p.key != "pan" && p.key != "glide") || p.extra || !measures.count("frames")) continue;
      for (const Viewer& v : viewers) {
        FrameRun run = frames(screen, displayName, v.command(p), p, v.top, 2500, 4000);
        auto& all = samples[{"interval", p.key, v.name}];
        all.insert(all.end(), run.intervals.begin(), run.intervals.end());
        auto& reported = samples[{"damage interval", p.key, v.name}];
        reported.insert(reported.end(), run.damageIntervals.begin(), run.damageIntervals.end());
        add("updates", p.key, v.name, run.updates);
        add("half drawn", p.key, v.name, run.halfDrawn);
        add("transient", p.key, v.name, run.transient);
        sleepMs(300);
      }
    }
  }
  XCloseDisplay(display);
  server.reset();
  fs::remove_all(work);

  std::printf("%-44s %12s %12s %7s\n", "measure", "ours", "gifview", "ratio");
  auto line = [](const std::string& name, double ours, double theirs, int decimals = 1) {
    if (std::isnan(ours) && std::isnan(theirs)) return;  // not measured
    char ratio[32] = "-";
    if (theirs > 0) std::snprintf(ratio, sizeof ratio, "%.2f", ours / theirs);
    std::printf("%-44s %12.*f %12.*f %7s\n", name.c_str(), decimals, ours, decimals, theirs, ratio);
  };
  auto get = [&](const std::string& m, const std::string& f, const std::string& v) { return samples[{m, f, v}]; };
  for (const char* m : {"CPU % viewer", "CPU % X server", "wake-ups/s viewer", "peak MB (viewer + server growth)"})
    for (const Picture& p : pictures)
      line(std::string(m) + " " + p.key, median(get(m, p.key, "ours")), median(get(m, p.key, "gifview")),
           std::string(m).rfind("CPU", 0) == 0 ? 3 : 1);
  for (const Picture& p : pictures)
    line("first frame ms " + p.key, median(get("first frame ms", p.key, "ours")),
         median(get("first frame ms", p.key, "gifview")));
  for (const char* f : {"pan", "glide"}) {
    if (!measures.count("frames")) break;
    const auto ours = get("interval", f, "ours"), theirs = get("interval", f, "gifview");
    line(std::string("interval median ms ") + f, median(ours), median(theirs));
    line(std::string("interval p10 ms ") + f, quantile(ours, 0.1), quantile(theirs, 0.1));
    line(std::string("interval p90 ms ") + f, quantile(ours, 0.9), quantile(theirs, 0.9));
    const auto oursReported = get("damage interval", f, "ours"), theirsReported = get("damage interval", f, "gifview");
    line(std::string("damage interval median ms ") + f, median(oursReported), median(theirsReported), 2);
    line(std::string("damage interval p10 ms ") + f, quantile(oursReported, 0.1), quantile(theirsReported, 0.1), 2);
    line(std::string("damage interval p90 ms ") + f, quantile(oursReported, 0.9), quantile(theirsReported, 0.9), 2);
    auto sum = [&](const char* m, const char* v) {
      double total = 0;
      for (double x : get(m, f, v)) total += x;
      return total;
    };
    for (const char* m : {"half drawn", "transient"})
      std::printf("%-44s %5.0f of %-4.0f %5.0f of %-4.0f\n", (std::string(m) + " updates " + f).c_str(),
                  sum(m, "ours"), sum("updates", "ours"), sum(m, "gifview"), sum("updates", "gifview"));
  }
  return 0;
}
