// Writes the synthetic pictures the memory benchmark grows over: animations
// of many full-size frames whose every frame really is encoded (no frame
// repeats another or is cropped to a change), with content that compresses
// as a drawn animation does rather than to nothing: moving colour bands,
// discs with shaded edges and a grainy strip that changes every frame.
//
//   make-growth-set DIR [FRAMESxWIDTHxHEIGHT ...] [--grain PERCENT]
//
// Without pictures named it writes 10, 100 and 1000 frames of 1000 x 1000
// and 100 and 1000 frames of 500 x 500, as DIR/growth-FRAMES-WIDTHxHEIGHT.gif,
// and prints each file's size. --grain sets how much of each frame is
// grain (default 6 %): more grain, larger files for the same frames.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/lib/gif_writer.h"
#include "tools/lib/usage_request.h"

using namespace pellux;
namespace fs = std::filesystem;

namespace {

struct Picture {
  int frames = 0;
  int width = 0;
  int height = 0;
};

Picture ParsePicture(const std::string& text) {
  Picture p;
  char x1 = 0, x2 = 0;
  if (std::sscanf(text.c_str(), "%d%c%d%c%d", &p.frames, &x1, &p.width, &x2, &p.height) != 5 || x1 != 'x' ||
      x2 != 'x' || p.frames < 1 || p.width < 1 || p.height < 1 || p.width > 65535 || p.height > 65535)
    throw std::invalid_argument("not FRAMESxWIDTHxHEIGHT: " + text);
  return p;
}

// 192 band colours round the hue circle, then 64 shades for the discs and grain.
std::vector<gif_writer::Rgb> Palette() {
  std::vector<gif_writer::Rgb> colours;
  for (int i = 0; i < 192; ++i) {
    const double h = i / 192.0 * 6.283185307179586;
    auto channel = [h](double phase) { return static_cast<uint8_t>(127.5 + 127.5 * std::sin(h + phase)); };
    colours.push_back({channel(0), channel(2.094), channel(4.189)});
  }
  for (int i = 0; i < 64; ++i) {
    const uint8_t v = static_cast<uint8_t>(i * 4);
    colours.push_back({v, static_cast<uint8_t>(v / 2 + 64), static_cast<uint8_t>(255 - v)});
  }
  return colours;
}

// A small, fast generator: the grain differs in every frame and every run
// writes the same files.
struct TGrain {
  uint32_t state;
  uint8_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<uint8_t>(state >> 24);
  }
};

std::vector<uint8_t> FramePixels(const Picture& p, int f, double grainPercent) {
  std::vector<uint8_t> pixels(static_cast<size_t>(p.width) * p.height);
  const double t = f * 0.07;
  // Bands: three waves whose sum shifts with the frame.
  std::vector<double> across(p.width), down(p.height);
  for (int x = 0; x < p.width; ++x) across[x] = std::sin(x * 0.006 + t) * 12 + x * 0.02;
  for (int y = 0; y < p.height; ++y) down[y] = std::sin(y * 0.009 - t * 1.3) * 12 + y * 0.015;
  for (int y = 0; y < p.height; ++y) {
    uint8_t* row = pixels.data() + static_cast<size_t>(y) * p.width;
    for (int x = 0; x < p.width; ++x) {
      const double v = across[x] + down[y] + std::sin((x + y) * 0.003 + t * 0.5) * 10 + f * 0.9;
      row[x] = static_cast<uint8_t>((static_cast<int>(std::floor(v)) % 192 + 192) % 192);
    }
  }
  // Discs travelling on their own paths, darker towards their edges.
  const int discs = 5;
  for (int d = 0; d < discs; ++d) {
    const double r = std::min(p.width, p.height) * (0.06 + 0.02 * d);
    const double cx = p.width * (0.5 + 0.4 * std::sin(t * (1 + d * 0.3) + d));
    const double cy = p.height * (0.5 + 0.4 * std::cos(t * (0.7 + d * 0.2) + 2 * d));
    const int y0 = std::max(0, static_cast<int>(cy - r)), y1 = std::min(p.height - 1, static_cast<int>(cy + r));
    const int x0 = std::max(0, static_cast<int>(cx - r)), x1 = std::min(p.width - 1, static_cast<int>(cx + r));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const double distance = std::hypot(x - cx, y - cy) / r;
        if (distance <= 1) pixels[static_cast<size_t>(y) * p.width + x] = static_cast<uint8_t>(255 - distance * 63);
      }
  }
  // A strip of grain that moves down the frame.
  const int strip = static_cast<int>(p.height * grainPercent / 100);
  TGrain grain{static_cast<uint32_t>(f) * 2654435761u + 1};
  for (int k = 0; k < strip; ++k) {
    const int y = (k + f * 7) % p.height;
    uint8_t* row = pixels.data() + static_cast<size_t>(y) * p.width;
    for (int x = 0; x < p.width; ++x) row[x] = static_cast<uint8_t>(192 + (grain.Next() & 63));
  }
  return pixels;
}

uintmax_t WritePicture(const fs::path& file, const Picture& p, double grainPercent) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + file.string());
  auto put = [&out](const std::vector<uint8_t>& bytes) {
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  gif_writer::TGifBuilder head;
  head.Header("GIF89a").ScreenWithColors(static_cast<uint16_t>(p.width), static_cast<uint16_t>(p.height), Palette());
  if (p.frames > 1) head.Loop(0);
  put(head.Take());
  for (int f = 0; f < p.frames; ++f) {
    gif_writer::TGifBuilder frame;
    if (p.frames > 1) frame.GraphicControl(0x04, 10, 0);  // kept, 100 ms
    frame.Frame(0, 0, static_cast<uint16_t>(p.width), static_cast<uint16_t>(p.height), FramePixels(p, f, grainPercent));
    put(frame.Take());
  }
  put({0x3B});
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return fs::file_size(file);
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: make-growth-set DIR [FRAMESxWIDTHxHEIGHT ...] [--grain PERCENT]";
  if (AsksForUsage(argc, argv)) {
    std::puts(kUsage);
    return 0;
  }
  try {
    if (argc < 2) throw std::invalid_argument(kUsage);
    const fs::path dir = argv[1];
    std::vector<Picture> pictures;
    double grainPercent = 6;
    for (int i = 2; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--grain" && i + 1 < argc) {
        grainPercent = std::atof(argv[++i]);
        if (grainPercent < 0 || grainPercent > 100) throw std::invalid_argument("--grain takes 0 to 100");
      } else {
        pictures.push_back(ParsePicture(arg));
      }
    }
    if (pictures.empty()) pictures = {{10, 1000, 1000}, {100, 1000, 1000}, {1000, 1000, 1000}, {100, 500, 500}, {1000, 500, 500}};
    fs::create_directories(dir);
    for (const Picture& p : pictures) {
      const fs::path file =
          dir / ("growth-" + std::to_string(p.frames) + "-" + std::to_string(p.width) + "x" + std::to_string(p.height) + ".gif");
      const uintmax_t size = WritePicture(file, p, grainPercent);
      std::printf("%s %.1f MB\n", file.string().c_str(), size / 1048576.0);
      std::fflush(stdout);
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-growth-set: %s\n", e.what());
    return 1;
  }
}
