#include <gtest/gtest.h>

#include <cstring>

#include "platform/sound/sdl/rate_converter.h"
#include "platform/sound/sdl/sampled_voice.h"
#include "platform/sound/sdl/sdl_sound.h"
#include "tests/sound/sound_fixtures.h"

using namespace pellux;

using namespace platform_sound;

TEST(WaveDecode, MonoBecomesStereoAtItsOwnRate) {
  // The pointer and the size come from two equal images. Both temporaries live until the whole
  // statement ends, so the pointer stays valid during the call.
  auto clip = DecodeWave(sound_test::MakeWav(22050, 1, {0.5f, -0.25f, 0.0f}).data(),
                         sound_test::MakeWav(22050, 1, {0.5f, -0.25f, 0.0f}).size());
  ASSERT_EQ(clip->FrameCount(), 3u);
  EXPECT_EQ(clip->rate(), 22050);
  EXPECT_NEAR(clip->frames()[0], 0.5f, 1e-4);
  EXPECT_NEAR(clip->frames()[1], 0.5f, 1e-4);
  EXPECT_NEAR(clip->frames()[2], -0.25f, 1e-4);
}

TEST(WaveDecode, StaysWithinTheBytesWhateverTheSizesClaim) {
  auto wav = sound_test::MakeWav(44100, 1, std::vector<float>(1000, 0.5f));
  // RIFF and data sizes claim far more than there is.
  for (size_t at : {size_t{4}, size_t{40}}) std::memset(wav.data() + at, 0x7F, 4);
  // The image sits at the end of its own allocation: reading past it is caught.
  std::vector<uint8_t> exact(wav.begin(), wav.end());
  // A size field now reads 0x7F7F7F7F, so the length has to come from the buffer. A few frames may
  // be lost at the end, but more than 1000 would mean reading beyond it.
  auto clip = DecodeWave(exact.data(), exact.size());
  EXPECT_LE(clip->FrameCount(), 1000u);
  EXPECT_GE(clip->FrameCount(), 990u);
  // Cut inside the sample data: only what is there decodes.
  auto cut = DecodeWave(exact.data(), 44 + 200);
  // 200 bytes of 16-bit mono after the 44-byte header make 100 frames.
  EXPECT_EQ(cut->FrameCount(), 100u);
}

TEST(WaveDecode, RejectsWhatIsNotAWav) {
  const uint8_t junk[] = "this is not a sound at all, only some text";
  auto wav = sound_test::MakeWav(44100, 1, std::vector<float>(100, 0.5f));
  struct Case {
    const char* what;
    const uint8_t* data;
    size_t size;
  } cases[] = {{"nothing", nullptr, 0}, {"text", junk, sizeof junk}, {"header cut", wav.data(), 20}};
  for (const Case& c : cases) {
    try {
      DecodeWave(c.data, c.size);
      ADD_FAILURE() << c.what << " decoded";
    } catch (const SoundError& e) {
      EXPECT_EQ(e.Code(), srBadWave) << c.what;
    }
  }
}

namespace {
class TConstantSource : public TStereoSource {
public:
  explicit TConstantSource(size_t frames) : left_(frames) {}
  size_t ReadStereo(float* out, size_t frames) override {
    size_t n = std::min(frames, left_);
    for (size_t i = 0; i < n * 2; ++i) out[i] = 0.5f;
    left_ -= n;
    return n;
  }

private:
  size_t left_;
};
}  // namespace

TEST(TRateConverter, KeepsTheWholeSound) {
  struct Case {
    int in;
    size_t frames;
    size_t expected;  // output frames: every input frame is reached
  } cases[] = {{22050, 1001, 2002}, {11025, 300, 1200}, {48000, 4800, 4410}, {8000, 7, 39}, {44100, 5000, 5000}};
  for (const Case& c : cases) {
    TConstantSource source(c.frames);
    TRateConverter converter(c.in, 44100);
    std::vector<float> out;
    float block[2 * 333];
    size_t got;
    while ((got = converter.Render(source, block, 333)) > 0) out.insert(out.end(), block, block + got * 2);
    EXPECT_TRUE(converter.Finished());
    ASSERT_EQ(out.size() / 2, c.expected) << c.in;
    // The level holds up to the end, not fading early.
    EXPECT_NEAR(out[out.size() / 2], 0.5f, 1e-5) << c.in;
    size_t nearEnd = out.size() - 2 * (c.in < 44100 ? 44100 / c.in + 1 : 2);
    EXPECT_NEAR(out[nearEnd], 0.5f, 0.1) << c.in;
  }
}
