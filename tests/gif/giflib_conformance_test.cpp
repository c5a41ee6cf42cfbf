// The reader against giflib on every well-formed GIF of the shared corpus:
// same frames, geometry, colour tables and pixel indices. Where our reader
// differs by one of its tolerance rules, the rule is named and everything
// else is still compared.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "tests/support/giflib_memory.h"

using namespace pellux;

namespace fs = std::filesystem;

namespace {

// Manifest notes that mark a file as damaged on purpose.
const char* const kDamageMarks[] = {"short:", "invalid LZW", "bad LZW", "truncated", "unknown block byte",
                                    "(>8)", "should reject"};

// A file that cannot be opened gives an empty vector, which CompareFile then reports as a fault
// when giflib refuses it.
std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Every well-formed GIF: the files of each folder's MANIFEST.tsv without a
// damage mark, and every GIF of the speed set; never the broken folder.
std::vector<fs::path> WellFormedCorpusFiles(const fs::path& corpus) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (!entry.is_directory() || entry.path().filename() == "broken") continue;
    const fs::path manifest = entry.path() / "MANIFEST.tsv";
    // A folder without a manifest has no damage notes to consult, so its GIFs are taken at any
    // depth.
    if (!fs::exists(manifest)) {
      for (const auto& f : fs::recursive_directory_iterator(entry.path()))
        if (f.path().extension() == ".gif") files.push_back(f.path());
      continue;
    }
    std::ifstream in(manifest);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string name, column;
      std::getline(fields, name, '\t');
      // Drops headings and rows for other files. The length test comes first because a shorter
      // name would make the substr start wrap around and throw.
      if (name.size() < 4 || name.substr(name.size() - 4) != ".gif") continue;
      std::string what;
      // Keeps the last column read, at most the sixth of the row; a shorter row yields its own
      // last column.
      for (int i = 0; i < 5 && std::getline(fields, column, '\t'); ++i) what = column;
      bool damaged = false;
      for (const char* mark : kDamageMarks) damaged |= what.find(mark) != std::string::npos;
      if (!damaged && fs::exists(entry.path() / name)) files.push_back(entry.path() / name);
    }
  }
  // Directory order is unspecified; sorting keeps the report the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

// Returns an empty string for equal tables, otherwise a text that the caller prefixes with
// "global" or "local". A missing giflib table counts as 0 entries and so matches an empty one of
// ours.
std::string CompareTables(const ColorMapObject* theirs, const TGIFColorMap& ours) {
  const int count = theirs ? theirs->ColorCount : 0;
  if (count != ours.Count())
    return "colour table of " + std::to_string(ours.Count()) + " entries, giflib " + std::to_string(count);
  for (int i = 0; i < count; ++i) {
    const GifColorType& c = theirs->Colors[i];
    // Entries are packed as three bytes in the order red, green, blue, so entry 2 starts at byte
    // 6.
    const uint8_t* e = ours.Entries() + 3 * i;
    if (e[0] != c.Red || e[1] != c.Green || e[2] != c.Blue) return "colour entry " + std::to_string(i) + " differs";
  }
  return "";
}

// A frame our reader made from extensions alone (no image descriptor).
bool HasNoImage(const TGIFSubImage& frame) {
  return frame.Width() == 0 && frame.Height() == 0 && frame.PixelData() == nullptr;
}

// Pictures the reader refuses for their size (the canvas limit on frames;
// a frame of no size takes the screen's).
bool BeyondCanvasLimit(const GifFileType& gif) {
  for (int i = 0; i < gif.ImageCount; ++i) {
    const GifImageDesc& d = gif.SavedImages[i].ImageDesc;
    const bool noSize = d.Width == 0 || d.Height == 0;
    const int64_t pixels = noSize ? int64_t(gif.SWidth) * gif.SHeight : int64_t(d.Width) * d.Height;
    if (pixels > kMaxCanvasPixels) return true;
  }
  return false;
}

// Faults fail the test, while rules are merely printed. The set lists a rule once per file,
// however many frames it applies to.
struct Outcome {
  std::vector<std::string> faults;     // unexplained differences
  std::set<std::string> designRules;  // differences our tolerance rules explain
};

Outcome CompareFile(const fs::path& path) {
  Outcome out;
  const std::vector<uint8_t> bytes = ReadFile(path);

  GiflibMemoryReader reader{&bytes};
  int error = 0;
  GiflibFile gif = GiflibOpenMemory(reader, error);
  if (!gif) {
    out.faults.push_back(std::string("giflib cannot open it: ") + GifErrorString(error));
    return out;
  }
  if (DGifSlurp(gif.get()) != GIF_OK) {
    if (gif->Error != D_GIF_ERR_NO_IMAG_DSCR || gif->ImageCount != 0) {
      out.faults.push_back(std::string("giflib cannot read it: ") + GifErrorString(gif->Error));
      return out;
    }
    out.designRules.insert("a GIF without images is a picture without frames");
  }

  TGIFImage image;
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  // After a failed read the picture keeps the frames completed before it:
  // they must still match giflib's first frames.
  bool complete = true;
  try {
    image.LoadFromStream(stream);
  } catch (const Exception& e) {
    if (BeyondCanvasLimit(*gif)) {
      out.designRules.insert("a frame of more than kMaxCanvasPixels fails the read");
      return out;
    }
    if (e.Message() != "Unknown extension type") {
      out.faults.push_back("our reader fails: " + e.Message());
      return out;
    }
    out.designRules.insert("an extension label without a registered class fails the read");
    complete = false;
  }

  if (image.GetWidth() != gif->SWidth || image.GetHeight() != gif->SHeight) out.faults.push_back("screen size");
  if (std::string t = CompareTables(gif->SColorMap, image.Header().GlobalColorTable); !t.empty())
    out.faults.push_back("global " + t);

  std::vector<TGIFSubImage*> imageFrames;
  for (int i = 0; i < image.Frames().Count(); ++i) {
    TGIFSubImage* frame = image.Frames().SubImages(i);
    if (HasNoImage(*frame))
      out.designRules.insert("extension blocks after the last image form a frame of their own");
    else
      imageFrames.push_back(frame);
  }
  if (complete ? static_cast<int>(imageFrames.size()) != gif->ImageCount
               : static_cast<int>(imageFrames.size()) > gif->ImageCount) {
    out.faults.push_back("frames: ours " + std::to_string(imageFrames.size()) + ", giflib " +
                         std::to_string(gif->ImageCount));
    return out;
  }

  for (int i = 0; i < static_cast<int>(imageFrames.size()); ++i) {
    const SavedImage& theirs = gif->SavedImages[i];
    const GifImageDesc& d = theirs.ImageDesc;
    TGIFSubImage& ours = *imageFrames[static_cast<size_t>(i)];
    const std::string at = "frame " + std::to_string(i) + ": ";
    bool zeroSize = d.Width == 0 || d.Height == 0;
    if (zeroSize) {
      out.designRules.insert("a zero-size frame takes the logical screen size");
      if (ours.Width() != image.GetWidth() || ours.Height() != image.GetHeight())
        out.faults.push_back(at + "zero-size frame not given the screen size");
    } else if (ours.Left() != d.Left || ours.Top() != d.Top || ours.Width() != d.Width ||
               ours.Height() != d.Height) {
      out.faults.push_back(at + "geometry");
    }
    if (ours.IsInterlaced() != static_cast<bool>(d.Interlace)) out.faults.push_back(at + "interlace flag");
    if (std::string t = CompareTables(d.ColorMap, ours.LocalColorTable()); !t.empty())
      out.faults.push_back(at + "local " + t);
    if (zeroSize) continue;
    const size_t size = static_cast<size_t>(d.Width) * static_cast<size_t>(d.Height);
    if (static_cast<size_t>(ours.PixelDataSize()) != size) {
      out.faults.push_back(at + "pixel buffer size");
    } else if (size && std::memcmp(ours.PixelData(), theirs.RasterBits, size) != 0) {
      size_t first = 0;
      while (ours.PixelData()[first] == theirs.RasterBits[first]) ++first;
      out.faults.push_back(at + "pixel indices differ from pixel " + std::to_string(first));
    }
  }
  return out;
}

TEST(GifGiflibConformance, EveryWellFormedCorpusGif) {
  const fs::path corpus = PELLUX_CORPUS_DIR;
  // A machine without the corpus skips the test, but a corpus that yields no files fails it, so
  // the test cannot pass by comparing nothing.
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "GIF corpus not found at " << corpus;
  const std::vector<fs::path> files = WellFormedCorpusFiles(corpus);
  ASSERT_FALSE(files.empty());
  std::map<std::string, std::vector<std::string>> explained;
  for (const fs::path& file : files) {
    const std::string name = fs::relative(file, corpus).string();
    Outcome outcome = CompareFile(file);
    // ADD_FAILURE does not stop the test, so one run reports the faults of the whole corpus.
    for (const std::string& fault : outcome.faults) ADD_FAILURE() << name << ": " << fault;
    for (const std::string& rule : outcome.designRules) explained[rule].push_back(name);
  }
  std::cout << files.size() << " well-formed corpus GIFs compared with giflib\n";
  for (const auto& [rule, names] : explained) {
    std::cout << "differs by design (" << rule << "):";
    for (const auto& n : names) std::cout << ' ' << n;
    std::cout << '\n';
  }
}

}  // namespace
