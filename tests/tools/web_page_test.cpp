// The web page of a presentation as pellux-pack writes it: what goes into
// the page's data, and the command's answers. What the page does with it
// is tested in real browsers (tests/web).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "tests/support/tool_rules.h"
#include "tests/tools/pack_fixtures.h"
#include "tests/tools/run_command.h"
#include "tools/lib/web_page.h"
#include "tools/lib/web_page_mp3.h"
#include "tools/lib/web_page_wave.h"

using namespace pellux;
namespace fs = std::filesystem;

namespace {

const std::string kTemplate = "<html><!--pellux-page-data--><script>engine</script></html>";

std::string dataOf(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"pellux-data\">";
  const size_t begin = page.find(open);
  const size_t end = page.find("</script>", begin);
  if (begin == std::string::npos || end == std::string::npos) return "";
  return page.substr(begin + open.size(), end - begin - open.size());
}

TEST(WebPage, TextsCannotBecomeMarkupAndComeFromWindows1252) {
  TWebPageContent content;
  content.gif = {'G', 'I', 'F'};
  content.authorRaw = " Ren\xe9 </script><!-- \x80 \"x\"\\ \x01\n";
  content.homePageRaw = "https://example.org/a?b=1&c=2";
  const std::string data = dataOf(FillWebPage(kTemplate, content));
  ASSERT_FALSE(data.empty());
  EXPECT_EQ(data.find('<'), std::string::npos) << data;
  EXPECT_EQ(data.find('>'), std::string::npos) << data;
  // Trimmed as the About dialog shows it, then converted and escaped.
  EXPECT_NE(data.find("\"author\":\"Ren\xc3\xa9 \\u003c/script\\u003e\\u003c!-- \xe2\x82\xac \\\"x\\\"\\\\\""),
            std::string::npos)
      << data;
  EXPECT_NE(data.find("\"homePageLink\":\"https://example.org/a?b=1\\u0026c=2\""), std::string::npos) << data;
  EXPECT_NE(data.find("\"title\":\"Pellux Executable Viewer 1.1b\""), std::string::npos) << data;
}

TEST(WebPage, HomepageIsALinkOnlyWhereTheViewerWouldOpenIt) {
  const struct {
    const char* raw;
    const char* link;  // null: shown as text only
  } cases[] = {
      {"http://example.org/", "http://example.org/"},
      {"HTTPS://example.org/x", "HTTPS://example.org/x"},
      {"www.example.org", "http://www.example.org"},
      {"javascript:alert(1)", nullptr},
      {"ftp://example.org/", nullptr},
      {"file:///etc/passwd", nullptr},
      {"https://exa mple.org/", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    TWebPageContent content;
    content.homePageRaw = c.raw;
    const std::string data = dataOf(FillWebPage(kTemplate, content));
    const std::string expected = c.link ? "\"homePageLink\":\"" + std::string(c.link) + "\"" : "\"homePageLink\":null";
    EXPECT_NE(data.find(expected), std::string::npos) << c.raw << ": " << data;
  }
}

TEST(WebPage, SoundsCarryTheirSlotsAndBase64Data) {
  EXPECT_EQ(Base64({}), "");
  EXPECT_EQ(Base64({'f'}), "Zg==");
  EXPECT_EQ(Base64({'f', 'o'}), "Zm8=");
  EXPECT_EQ(Base64({'f', 'o', 'o'}), "Zm9v");
  EXPECT_EQ(Base64({'f', 'o', 'o', 'b', 'a', 'r', 0xFF}), "Zm9vYmFy/w==");
  TWebPageContent content;
  content.sounds.push_back({101, {'R', 'I', 'F', 'F'}, "", std::nullopt});
  content.sounds.push_back({100, {}, "not included", std::nullopt});
  content.sounds.push_back({100, {0xFF, 0xFB}, "", TMp3Timing{48000, 2304, 1105, 47}});
  content.script.opening = {{-1, 2, true}, {3, 1, true}};
  content.script.steadyFrom = 4;
  content.script.steadyLength = 5;
  content.script.steady = {{0, 2, false}};
  const std::string data = dataOf(FillWebPage(kTemplate, content));
  EXPECT_NE(data.find("\"sounds\":[{\"kind\":101,\"data\":\"UklGRg==\",\"note\":\"\"},"
                      "{\"kind\":100,\"data\":null,\"note\":\"not included\"},"
                      "{\"kind\":100,\"data\":\"//s=\",\"note\":\"\",\"encoded\":{\"rate\":48000,\"length\":2304,"
                      "\"priming\":1105,\"trailing\":47}}]"),
            std::string::npos)
      << data;
  // Slots from 0 in the page.
  EXPECT_NE(data.find("\"script\":{\"opening\":[[-1,1,1],[3,0,1]],\"steadyFrom\":4,\"steadyLength\":5,"
                      "\"steady\":[[0,1,0]]}"),
            std::string::npos)
      << data;
  content.script.steady = {{0, 4, true}};
  EXPECT_THROW(FillWebPage(kTemplate, content), std::runtime_error) << "a command for a slot the page lacks";
}

// The viewer's commands over the passes the timeline played: what opens,
// and the pass that then repeats.
TEST(WebPage, SoundScriptSettlesIntoTheRepeatingPass) {
  using timeline::SoundCommand;
  auto command = [](int sequence, int slot, bool play) { return SoundCommand{0, slot, 0, play, sequence}; };
  const std::vector<int> threeFrames = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
  struct Case {
    const char* what;
    std::vector<int> frames;
    std::vector<SoundCommand> commands;
    int passes;
    std::vector<TWebPageCue> opening;
    int steadyFrom;
    std::vector<TWebPageCue> steady;
    bool settled;
  };
  const Case cases[] = {
      {"a MIDI sound once, a WAV each pass", threeFrames,
       {command(1, 1, true), command(2, 2, true), command(5, 2, true), command(8, 2, true), command(11, 2, true),
        command(14, 2, true)},
       5, {{1, 1, true}, {2, 2, true}}, 3, {{2, 2, true}}, true},
      {"a picture that ends after two passes", {0, 1, 2, 0, 1, 2}, {command(-1, 1, true), command(1, 1, true)}, 5,
       {{-1, 1, true}, {1, 1, true}}, -1, {}, true},
      {"two MIDI sounds take turns from the second pass", threeFrames,
       {command(0, 1, true), command(3, 1, false), command(3, 2, true), command(4, 2, false), command(4, 1, true),
        command(6, 1, false), command(6, 2, true), command(7, 2, false), command(7, 1, true), command(9, 1, false),
        command(9, 2, true), command(10, 2, false), command(10, 1, true), command(12, 1, false), command(12, 2, true),
        command(13, 2, false), command(13, 1, true)},
       5, {{0, 1, true}}, 3, {{0, 1, false}, {0, 2, true}, {1, 2, false}, {1, 1, true}}, true},
      {"no two passes agree", threeFrames,
       {command(4, 1, true), command(8, 1, true), command(9, 1, true), command(13, 1, true)}, 5,
       {{4, 1, true}, {8, 1, true}, {9, 1, true}}, 12, {{1, 1, true}}, false},
  };
  for (const Case& c : cases) {
    const TWebPageSoundScript script = SettleSoundScript(c.frames, c.commands, c.passes);
    EXPECT_EQ(script.opening, c.opening) << c.what;
    EXPECT_EQ(script.steadyFrom, c.steadyFrom) << c.what;
    EXPECT_EQ(script.steady, c.steady) << c.what;
    EXPECT_EQ(script.settled, c.settled) << c.what;
    if (c.steadyFrom >= 0) {
      EXPECT_EQ(script.steadyLength, 3) << c.what;
    }
  }
}

// A rendered sound as 16-bit PCM: one channel when both sides agree, the
// samples clipped to the format's range.
TEST(WebPage, RenderedSoundBecomesPcmWave) {
  auto u16 = [](const std::vector<uint8_t>& b, size_t at) { return unsigned(b[at] | b[at + 1] << 8); };
  auto u32 = [&](const std::vector<uint8_t>& b, size_t at) { return u16(b, at) | u16(b, at + 2) << 16; };
  struct Case {
    std::vector<float> stereo;
    unsigned channels;
    std::vector<unsigned> samples;
  };
  const Case cases[] = {
      {{0.5f, 0.5f, -2.0f, -2.0f}, 1, {16384, 0x8001}},
      {{0.5f, -0.5f, 1.5f, 0.0f}, 2, {16384, 0x10000 - 16384, 32767, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> wav = PcmWaveOfStereo(c.stereo, 48000);
    ASSERT_EQ(wav.size(), 44 + 2 * c.samples.size());
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4) + std::string(wav.begin() + 8, wav.begin() + 16), "RIFFWAVEfmt ");
    EXPECT_EQ(u32(wav, 4), wav.size() - 8);
    EXPECT_EQ(u16(wav, 20), 1u);  // PCM
    EXPECT_EQ(u16(wav, 22), c.channels);
    EXPECT_EQ(u32(wav, 24), 48000u);
    EXPECT_EQ(u32(wav, 28), 48000u * 2 * c.channels);
    EXPECT_EQ(u16(wav, 32), 2 * c.channels);
    EXPECT_EQ(u16(wav, 34), 16u);
    EXPECT_EQ(u32(wav, 40), 2 * c.samples.size());
    for (size_t i = 0; i < c.samples.size(); ++i) EXPECT_EQ(u16(wav, 44 + 2 * i), c.samples[i]) << i;
  }
}

// A rendered sound as MP3: a decoder that honours the gapless header (here
// FFmpeg's command) gives back exactly the sound, padded with silence to a
// whole frame, starting where it started; one channel when both sides agree.
TEST(WebPage, RenderedSoundBecomesGaplessMp3) {
  std::string why;
  if (!Mp3EncodingAvailable(why)) SKIP_WITHOUT_TOOL(why);
  if (!fs::exists("/usr/bin/ffmpeg")) SKIP_WITHOUT_TOOL("Debian's ffmpeg is not installed");
  const struct {
    size_t frames, onset;
    bool centred;
  } cases[] = {{10000, 3000, false}, {3 * 1152, 1500, true}};
  for (const auto& c : cases) {
    std::vector<float> stereo(c.frames * 2, 0.0f);
    for (size_t i = c.onset; i < c.frames; ++i) {
      const float sample = 0.5f * float(std::sin(2 * M_PI * 440.0 * double(i - c.onset) / 48000.0));
      stereo[2 * i] = sample;
      stereo[2 * i + 1] = c.centred ? sample : 0.5f * sample;
    }
    const TMp3Sound mp3 = Mp3OfStereo(stereo, 48000);
    const TMp3Timing& t = mp3.timing;
    EXPECT_EQ(t.rate, 48000);
    EXPECT_EQ(t.length % 1152, 0u);
    EXPECT_GE(t.length, c.frames);
    EXPECT_LT(t.length, c.frames + 1152);
    EXPECT_GT(t.priming, 0u);
    EXPECT_LT(t.trailing * 4, t.priming) << "what follows the sound cannot pass for priming";
    ASSERT_GE(mp3.bytes.size(), 4u);
    EXPECT_EQ(mp3.bytes[0], 0xFF);
    EXPECT_EQ(mp3.bytes[3] >> 6 == 3, c.centred) << "channel mode " << (mp3.bytes[3] >> 6);

    TTempFolder temp;
    const std::string file = temp.Write("sound.mp3", std::string(mp3.bytes.begin(), mp3.bytes.end()));
    const CommandResult decoded = RunProgram("/usr/bin/ffmpeg", {"-v", "error", "-i", file, "-map", "0:a", "-ac", "1",
                                                                 "-f", "f32le", "-"});
    ASSERT_EQ(decoded.status, 0) << decoded.errors;
    std::vector<float> samples(decoded.output.size() / sizeof(float));
    std::memcpy(samples.data(), decoded.output.data(), samples.size() * sizeof(float));
    EXPECT_EQ(samples.size(), t.length);
    size_t onset = 0;
    while (onset < samples.size() && std::fabs(samples[onset]) <= 0.05f) ++onset;
    EXPECT_NEAR(double(onset), double(c.onset), 24.0) << "the sound starts where it did";
  }
}

TEST(WebPage, TemplateNeedsOnePlaceForThePresentation) {
  TWebPageContent content;
  EXPECT_THROW(FillWebPage("<html></html>", content), std::runtime_error);
  EXPECT_THROW(FillWebPage(kTemplate + kTemplate, content), std::runtime_error);
}

TEST(WebPage, ExportWithoutThePageEngineSaysSoAndWritesNothing) {
  TTempFolder temp;
  const std::string gif = temp.Write("a.gif", AnimatedGif(3));
  // A pellux-pack without the page template beside it.
  const std::string lonely = temp.path + "/pellux-pack";
  fs::copy_file(PackBinary(), lonely);
  CommandResult without = RunProgram(lonely, {"export", gif, "-o", temp.path + "/a.html"});
  EXPECT_EQ(without.status, 1);
  EXPECT_NE(without.errors.find("built without the web page engine"), std::string::npos) << without.errors;
  EXPECT_FALSE(fs::exists(temp.path + "/a.html"));

  EXPECT_EQ(RunPack({"export", gif}).status, 2);
}

// A sanitizer build makes no page engine: the pages themselves are checked in
// the other builds.
#ifndef PELLUX_SANITIZED
TEST(WebPage, ExportWritesThePageOfAPictureAndRefusesWhatItCannotShow) {
  TTempFolder temp;
  const std::string gif = temp.Write("a.gif", AnimatedGif(3));
  if (!fs::exists(std::string(PELLUX_BUILD_DIR) + "/bin/pellux-page.html"))
    SKIP_WITHOUT_TOOL("this build has no web page engine (emscripten is not installed)");
  CommandResult notPicture = RunPack({"export", temp.Write("b.txt", "hello"), "-o", temp.path + "/b.html"});
  EXPECT_EQ(notPicture.status, 1);
  EXPECT_NE(notPicture.errors.find("neither a presentation"), std::string::npos) << notPicture.errors;
  CommandResult damaged = RunPack({"export", temp.Write("c.gif", "GIF89a\x10"), "-o", temp.path + "/c.html"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.errors.find("its picture cannot be shown"), std::string::npos) << damaged.errors;
  EXPECT_FALSE(fs::exists(temp.path + "/c.html"));

  CommandResult made = RunPack({"export", gif, "-o", temp.path + "/a.html"});
  ASSERT_EQ(made.status, 0) << made.errors;
  const std::string page = ReadText(temp.path + "/a.html");
  EXPECT_NE(page.find("id=\"pellux-data\""), std::string::npos);
  EXPECT_NE(page.find("Content-Security-Policy"), std::string::npos);
  const std::string pageNamed = temp.path + "/picture.html";
  fs::copy_file(gif, pageNamed);
  EXPECT_EQ(RunPack({"export", pageNamed, "-o", pageNamed}).status, 1) << "refuses to write over its input";
}
#endif

}  // namespace
