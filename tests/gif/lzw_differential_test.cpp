// The decoder against the plain reference decoder on random and corrupted
// image data: the pixels, the warnings, the error and where the stream is
// left must all agree. PELLUX_LZW_STREAMS sets how many streams (default
// 20000); PELLUX_LZW_SEED the first seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "gif/gif_image.h"
#include "gif/gif_lzw.h"
#include "gif/gif_subimage.h"
#include "lzw_reference_decoder.h"
#include "platform/core/errors.h"
#include "tests/support/forwarding_stream.h"
#include "tools/lib/gif_writer.h"

using namespace pellux;

namespace {

using Bytes = std::vector<uint8_t>;

struct TCase {
  Bytes Data;  // a byte before the code size byte, the image data, some bytes after
  TFrameLayout Layout;
};

void AppendSubBlocks(Bytes& out, const Bytes& data, std::mt19937& random, bool terminator) {
  const int fixed = random() % 3 == 0 ? 0 : 1 + static_cast<int>(random() % 255);
  size_t i = 0;
  while (i < data.size()) {
    const size_t length = std::min<size_t>(data.size() - i, fixed ? fixed : 1 + random() % 255);
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + length));
    i += length;
  }
  if (terminator) out.push_back(0);
}

// Kinds of stream, each the way real files go wrong.
TCase MakeCase(uint32_t seed) {
  std::mt19937 random(seed);
  TCase c;
  c.Layout.Width = 1 + static_cast<int>(random() % 48);
  c.Layout.Height = 1 + static_cast<int>(random() % 48);
  c.Layout.Interlaced = random() % 4 == 0;
  c.Layout.Fill = random() % 2 ? 0 : static_cast<uint8_t>(random());
  const int kind = static_cast<int>(random() % 6);
  const int codeSize = kind == 5 ? static_cast<int>(random() % 14) : 2 + static_cast<int>(random() % 7);
  c.Data.push_back(0x2C);
  c.Data.push_back(static_cast<uint8_t>(codeSize));

  Bytes codes;
  if (kind <= 3) {
    // A real encoding, of a picture with few colours so strings grow long.
    const int colors = 1 + static_cast<int>(random() % std::min(1 << codeSize, 1 << (1 + random() % 8)));
    Bytes pixels(static_cast<size_t>(c.Layout.Width * c.Layout.Height) + random() % 64);
    int run = 0;
    uint8_t value = 0;
    for (auto& v : pixels) {
      if (run-- <= 0) {
        value = static_cast<uint8_t>(random() % colors);
        run = static_cast<int>(random() % 12);
      }
      v = value;
    }
    gif_writer::LzwOptions options;
    options.leadingClear = random() % 4 != 0;
    options.endCode = random() % 4 != 0;
    options.clearEvery = random() % 3 == 0 ? 1 + random() % 500 : 0;
    options.deferredClear = random() % 3 == 0;
    codes = gif_writer::LzwEncode(pixels, codeSize, options);
  } else if (kind == 4) {
    // Codes of any value at about the width a decoder would read them.
    gif_writer::TCodePacker packer;
    const int n = 1 + static_cast<int>(random() % 600);
    int width = codeSize + 1;
    for (int i = 0; i < n; ++i) {
      if (random() % 40 == 0) width = std::min(12, width + 1);
      if (random() % 60 == 0) width = codeSize + 1;
      packer.Put(static_cast<int>(random() % (1u << width)), width);
    }
    codes = packer.Bytes();
  } else {
    codes.resize(random() % 700);
    for (auto& b : codes) b = static_cast<uint8_t>(random());
  }
  if (kind == 1 || kind == 4) {
    // Flipped bits in the codes.
    for (int flips = 1 + static_cast<int>(random() % 4); flips > 0 && !codes.empty(); --flips)
      codes[random() % codes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
  }
  AppendSubBlocks(c.Data, codes, random, random() % 8 != 0);
  if (kind == 2 && c.Data.size() > 2) {
    c.Data.resize(2 + random() % (c.Data.size() - 1));  // cut anywhere, framing included
  } else if (kind == 3 && c.Data.size() > 2) {
    // A broken sub-block length.
    c.Data[2 + random() % (c.Data.size() - 2)] = static_cast<uint8_t>(random());
  }
  for (int trailing = static_cast<int>(random() % 4); trailing > 0; --trailing)
    c.Data.push_back(static_cast<uint8_t>(random()));
  return c;
}

struct TRecordedWarnings final : TDecodeWarningSink {
  void Warning(const char* message) override { messages.emplace_back(message); }
  std::vector<std::string> messages;
};

std::string ErrorOf(const std::exception_ptr& error) {
  if (!error) return "";
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return std::string("unexpected: ") + e.what();
  }
}

TReferenceDecode OursFromMemory(const TCase& c) {
  TReferenceDecode ours;
  ours.Pixels.assign(static_cast<size_t>(c.Layout.Width * c.Layout.Height), 0);
  TRecordedWarnings warnings;
  const TImageDataResult result = DecodeImageData(c.Data.data(), static_cast<int64_t>(c.Data.size()), 1,
                                                  ours.Pixels.data(), c.Layout, &warnings);
  ours.Warnings = warnings.messages;
  ours.End = result.End;
  ours.Error = ErrorOf(result.Error);
  return ours;
}

// As a frame reads its data: through a wrapping stream, with or without the
// stream's bytes given.
TReferenceDecode OursThroughAStream(const TCase& c, bool bytesGiven) {
  TMemoryStream memory;
  memory.Write(c.Data.data(), static_cast<int64_t>(c.Data.size()));
  memory.SetPosition(1);
  TForwardingStream stream(memory);
  TGIFImage image;
  TGIFSubImage frame(&image);
  frame.ImageDescriptor.ImageWidth = static_cast<uint16_t>(c.Layout.Width);
  frame.ImageDescriptor.ImageHeight = static_cast<uint16_t>(c.Layout.Height);
  if (c.Layout.Interlaced) frame.ImageDescriptor.ImageFlags = 0x40;
  TReferenceDecode ours;
  TRecordedWarnings warnings;
  try {
    if (bytesGiven)
      DecodeFrame(frame, stream, memory.Bytes(), warnings);
    else
      DecodeFrame(frame, stream, warnings);
  } catch (const Exception& e) {
    ours.Error = e.Message();
  }
  if (frame.PixelData()) ours.Pixels.assign(frame.PixelData(), frame.PixelData() + frame.PixelDataSize());
  ours.Warnings = warnings.messages;
  ours.End = memory.Position();
  return ours;
}

::testing::AssertionResult Agree(const TReferenceDecode& ours, const TReferenceDecode& reference) {
  if (ours.Error != reference.Error)
    return ::testing::AssertionFailure() << "error '" << ours.Error << "', reference '" << reference.Error << "'";
  if (ours.End != reference.End)
    return ::testing::AssertionFailure() << "stream left at " << ours.End << ", reference at " << reference.End;
  if (ours.Warnings != reference.Warnings)
    return ::testing::AssertionFailure() << ours.Warnings.size() << " warnings, reference "
                                         << reference.Warnings.size();
  // A frame that fails is freed: its pixels are never seen.
  if (reference.Error.empty() && ours.Pixels != reference.Pixels) {
    size_t i = 0;
    while (i < ours.Pixels.size() && i < reference.Pixels.size() && ours.Pixels[i] == reference.Pixels[i]) ++i;
    return ::testing::AssertionFailure() << "pixels differ first at " << i << " (" << int(ours.Pixels[i]) << ", reference "
                                         << int(reference.Pixels[i]) << ")";
  }
  return ::testing::AssertionSuccess();
}

uint32_t EnvNumber(const char* name, uint32_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : fallback;
}

}  // namespace

TEST(LzwDifferential, AgreesWithTheReferenceOnRandomAndCorruptedData) {
  const uint32_t streams = EnvNumber("PELLUX_LZW_STREAMS", 20000);
  const uint32_t first = EnvNumber("PELLUX_LZW_SEED", 1);
  int failures = 0;
  for (uint32_t seed = first; seed < first + streams && failures < 5; ++seed) {
    const TCase c = MakeCase(seed);
    const TReferenceDecode reference = ReferenceDecode(c.Data, 1, c.Layout);
    const auto agree = Agree(OursFromMemory(c), reference);
    EXPECT_TRUE(agree) << "seed " << seed;
    if (!agree) ++failures;
    if (c.Layout.Fill == 0 && seed % 4 == 0) {
      const bool bytesGiven = seed % 8 == 0;
      const auto agreeStream = Agree(OursThroughAStream(c, bytesGiven), reference);
      EXPECT_TRUE(agreeStream) << "seed " << seed << " through a stream" << (bytesGiven ? ", its bytes given" : "");
      if (!agreeStream) ++failures;
    }
  }
}

// The reference decoder itself on data whose outcome is known.
TEST(LzwDifferential, ReferenceDecodesAKnownStream) {
  gif_writer::TCodePacker packer;
  for (auto [code, width] : {std::pair{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {5, 4}}) packer.Put(code, width);
  Bytes data{0x2C, 2};
  const Bytes codes = packer.Bytes();
  data.push_back(static_cast<uint8_t>(codes.size()));
  data.insert(data.end(), codes.begin(), codes.end());
  data.push_back(0);
  data.push_back(0x3B);
  const TReferenceDecode r = ReferenceDecode(data, 1, TFrameLayout{2, 2, false, 0});
  EXPECT_EQ(r.Pixels, (Bytes{0, 1, 2, 3}));
  EXPECT_TRUE(r.Warnings.empty());
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.End, static_cast<int64_t>(data.size()) - 1);
}
