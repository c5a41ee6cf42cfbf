// What `pellux-pack render` shows against the composed reference frames of
// the corpus: every reference frame, transparency composited over the same
// black background, pixel for pixel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "gif/gif_extension_blocks.h"
#include "gif/gif_image.h"
#include "gif/gif_subimage.h"
#include "gif/gif_unit_startup.h"
#include "tools/lib/render_player.h"
#include "tools/lib/render_png.h"

using namespace pellux;

namespace fs = std::filesystem;

namespace {
// One corpus case: the picture to play and the screens it must show. references fills it and check
// judges it.
struct Reference {
  std::string name;
  fs::path gif;
  bool forceAnimation = false;  // every image is a displayed frame of its own
  bool expectNoFrame = false;   // the file is invalid: no frame is expected
  std::vector<fs::path> frames; // composed screens after each displayed frame
};

// Differences that follow from how the viewer works, with the reason.
const std::map<std::string, std::string>& byDesign() {
  // Keys are Reference names. The test accepts a difference for these only, and fails when a
  // listed case no longer differs, so an entry has to go once its case matches.
  static const std::map<std::string, std::string> reasons = {
      {"ancell/image-zero-height", "a stream cut short inside a frame is refused with the reader's message"},
      {"ancell/image-zero-size", "a stream cut short inside a frame is refused with the reader's message"},
      {"ancell/invalid-colors",
       "irregular but readable input is a warning: the frame whose pixel data is cut short is shown as read"},
      {"ancell/no-data", "a GIF without any image has no frame to show"},
      {"ancell/overflow-codes-max", "irregular but readable input is a warning: the picture is shown as read"},
      {"ancell/unknown-extension", "an extension of a kind no class reads is refused with the reader's message"},
  };
  return reasons;
}

// Returns values under "section.key". Keys ahead of the first section start with a bare dot, and a
// repeated key keeps its last value. Lines without = are skipped.
std::map<std::string, std::string> readIni(const fs::path& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // For "[config]" the closing bracket is found at 7, so six characters from 1 give config.
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The end set includes \r, so files with CRLF line ends give the same values. A blank string
    // becomes empty: npos + 1 is 0, so the second erase starts at 0.
    auto trim = [](std::string s) {
      s.erase(0, s.find_first_not_of(" \t"));
      s.erase(s.find_last_not_of(" \t\r") + 1);
      return s;
    };
    values[section + "." + trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  return values;
}

// Collects the cases of whichever suites exist under corpus. Directory order is unspecified, so
// each suite's files are sorted to keep the order of cases and messages the same between runs.
std::vector<Reference> references(const fs::path& corpus) {
  std::vector<Reference> out;
  const fs::path ancell = corpus / "ancell-testsuite";
  if (fs::exists(ancell)) {
    std::vector<fs::path> confs;
    for (const auto& entry : fs::directory_iterator(ancell))
      if (entry.path().extension() == ".conf") confs.push_back(entry.path());
    std::sort(confs.begin(), confs.end());
    for (const fs::path& conf : confs) {
      // Not const, because operator[] is used below: a missing key reads as an empty string
      // instead of failing.
      auto ini = readIni(conf);
      Reference r;
      r.name = "ancell/" + conf.stem().string();
      r.gif = ancell / ini["config.input"];
      r.forceAnimation = ini["config.force-animation"] == "yes";
      std::stringstream list(ini["config.frames"]);
      std::string section;
      while (std::getline(list, section, ',')) {
        if (section.empty()) continue;
        // A section may name raw pixels or an image; the raw file wins when both are given.
        const std::string pixels = ini[section + ".pixels"];
        r.frames.push_back(ancell / (pixels.empty() ? ini[section + ".image"] : pixels));
      }
      // A configuration that lists no frames marks an invalid file, where check wants a refusal or
      // nothing painted.
      r.expectNoFrame = r.frames.empty();
      out.push_back(r);
    }
  }
  const fs::path peterdn = corpus / "peterdn-testsuite";
  if (fs::exists(peterdn)) {
    std::vector<fs::path> gifs;
    for (const auto& entry : fs::directory_iterator(peterdn))
      if (entry.path().extension() == ".gif") gifs.push_back(entry.path());
    std::sort(gifs.begin(), gifs.end());
    for (const fs::path& gif : gifs) {
      Reference r;
      r.name = "peterdn/" + gif.stem().string();
      r.gif = gif;
      const fs::path still = peterdn / "frames" / (gif.stem().string() + ".png");
      if (fs::exists(still)) r.frames.push_back(still);
      // Numbered screens are taken from -0 up to the first gap, after the unnumbered one if that
      // exists.
      for (int i = 0;; ++i) {
        const fs::path frame = peterdn / "frames" / (gif.stem().string() + "-" + std::to_string(i) + ".png");
        if (!fs::exists(frame)) break;
        r.frames.push_back(frame);
      }
      // A GIF without any reference screen is left out and does not count as a case.
      if (!r.frames.empty()) out.push_back(r);
    }
  }
  return out;
}

// The reference screen as 0x00RRGGBB over black.
std::vector<uint32_t> referencePixels(const fs::path& path, int& width, int& height) {
  std::vector<uint8_t> rgba;
  // Raw files carry no size, so width and height keep the caller's values and only the pixel count
  // can be compared.
  if (path.extension() == ".rgba") {
    std::ifstream in(path, std::ios::binary);
    rgba.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    RgbaImage image = ReadPngAsRgba(path.string());
    width = image.width, height = image.height;
    rgba = std::move(image.rgba);
  }
  std::vector<uint32_t> out(rgba.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* p = &rgba[i * 4];
    // Alpha 0 gives black; any other alpha keeps the colour in full, without blending.
    out[i] = p[3] == 0 ? 0 : (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  }
  return out;
}

struct Outcome {
  bool matches = false;
  std::string detail;
};

// Loads and plays the picture, keeps every painted screen, then compares. For an expectNoFrame
// case a load or render exception counts as a match, and so does painting nothing.
Outcome check(const Reference& r) {
  TGIFImage image;
  try {
    image.LoadFromFile(r.gif.string());
  } catch (const Exception& e) {
    if (r.expectNoFrame) return {true, "refused: " + e.Message()};
    return {false, "load failed: " + e.Message()};
  }
  struct Painted {
    int frameIndex;
    std::vector<uint32_t> pixels;
  };
  std::vector<Painted> painted;
  int width = image.GetWidth(), height = image.GetHeight();
  try {
    render_player::Play(image, {}, [&](const render_player::PaintedFrame& f) {
      painted.push_back({f.frameIndex, std::vector<uint32_t>(f.pixels, f.pixels + size_t(f.width) * f.height)});
    });
  } catch (const Exception& e) {
    return {r.expectNoFrame, "render failed: " + e.Message()};
  }
  if (r.expectNoFrame) return {painted.empty(), std::to_string(painted.size()) + " frames shown for an invalid file"};

  // Images are combined into one displayed frame until one with a delay;
  // the viewer paints each image as a frame of its own, so the reference
  // frame is compared with the last image of its group.
  std::vector<size_t> groupEnds;
  // With delays 0, 0, 10, 0 the group ends are 2 and 3: the last painted frame closes a group even
  // without a delay. Under forceAnimation each frame is its own group.
  for (size_t i = 0; i < painted.size(); ++i) {
    const TGIFSubImage* frame = image.Frames().SubImages(painted[i].frameIndex);
    const bool delayed = frame->ControlExtension && frame->ControlExtension->Delay() > 0;
    if (r.forceAnimation || delayed || i + 1 == painted.size()) groupEnds.push_back(i);
  }
  if (groupEnds.size() != r.frames.size())
    return {false, std::to_string(groupEnds.size()) + " displayed frames, " + std::to_string(r.frames.size()) +
                       " expected"};
  for (size_t k = 0; k < r.frames.size(); ++k) {
    // Starts as the picture's own size, which a PNG reference replaces with its own.
    int refWidth = width, refHeight = height;
    const std::vector<uint32_t> expected = referencePixels(r.frames[k], refWidth, refHeight);
    const std::vector<uint32_t>& got = painted[groupEnds[k]].pixels;
    if (refWidth != width || refHeight != height || expected.size() != got.size())
      return {false, "frame " + std::to_string(k) + ": size differs"};
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i] != expected[i]) {
        std::ostringstream s;
        s << "frame " << k << " pixel (" << i % size_t(width) << ", " << i / size_t(width) << "): " << std::hex
          << got[i] << " instead of " << expected[i];
        return {false, s.str()};
      }
  }
  return {true, ""};
}
}  // namespace

TEST(RenderConformance, ComposedFramesMatchTheCorpusReferences) {
  const fs::path corpus = PELLUX_CORPUS_DIR;
  if (!fs::exists(corpus / "ancell-testsuite") && !fs::exists(corpus / "peterdn-testsuite"))
    GTEST_SKIP() << "the GIF corpus is not at " << corpus;
  InitializeGIFUnit();
  const std::vector<Reference> cases = references(corpus);
  int matched = 0, animated = 0, animatedMatched = 0;
  std::set<std::string> differing;
  for (const Reference& r : cases) {
    const Outcome outcome = check(r);
    const bool isAnimated = r.frames.size() > 1;
    animated += isAnimated;
    if (outcome.matches) {
      ++matched;
      animatedMatched += isAnimated;
      continue;
    }
    differing.insert(r.name);
    // An unlisted difference fails the test; a listed one is only printed.
    auto reason = byDesign().find(r.name);
    if (reason == byDesign().end())
      ADD_FAILURE() << r.name << ": " << outcome.detail;
    else
      std::printf("by design: %s (%s): %s\n", r.name.c_str(), reason->second.c_str(), outcome.detail.c_str());
  }
  for (const auto& [name, reason] : byDesign())
    EXPECT_TRUE(differing.count(name)) << name << " now matches; its by-design note is stale";
  std::printf("reference cases matched: %d of %zu (animated: %d of %d)\n", matched, cases.size(), animatedMatched,
              animated);
  // At least nine tenths must match, in whole numbers: 49 cases need 45, since 440 is below 441.
  EXPECT_GE(matched * 10, int(cases.size()) * 9);
  // An animated case has no such allowance, so even a by-design entry with more than one reference
  // frame would fail here.
  EXPECT_EQ(animatedMatched, animated);
}
