// pellux-pack hide and extract-hidden, end to end through the program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/hidden/hidden_fixtures.h"

using namespace pellux;

using namespace hidden_test;
namespace fs = std::filesystem;

namespace {

class PackHidden : public testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/pellux-hidden-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Exit status; stderr in `errors`.
  int Pack(const std::string& args, std::string* errors = nullptr) const {
    const std::string command =
        std::string(PELLUX_BUILD_DIR) + "/bin/pellux-pack " + args + " 2>" + Path("stderr.txt");
    const int status = std::system(command.c_str());
    if (errors) {
      const auto bytes = Read("stderr.txt");
      errors->assign(bytes.begin(), bytes.end());
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

std::vector<uint8_t> Carrier() {
  std::vector<uint8_t> pixels(100 * 80);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 131 + i / 7);
  return OneFrameGif(100, 80, pixels);
}

TEST_F(PackHidden, HideThenExtract) {
  Write("carrier.gif", Carrier());
  std::vector<uint8_t> data(500);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i ^ 0x5A);
  Write("data.bin", data);
  for (const char* bits : {"1", "2", "4"}) {
    ASSERT_EQ(Pack("hide " + Path("carrier.gif") + " " + Path("data.bin") + " -o " + Path("out.gif") +
                   " --bits " + bits + " --layout 1 --flags 0"),
              0)
        << bits;
    ASSERT_EQ(Pack("extract-hidden " + Path("out.gif") + " " + Path("back.bin")), 0);
    EXPECT_EQ(Read("back.bin"), data) << bits;
  }
}

TEST_F(PackHidden, HideSaysWhatItDidToThePicture) {
  // 256 greys at the fewest bits (1) become 128, and the painted frame's
  // distance from the original is given; 100 greys fit in 128 as they are.
  Write("carrier.gif", Carrier());
  std::vector<uint8_t> few(100 * 80);
  for (size_t i = 0; i < few.size(); ++i) few[i] = static_cast<uint8_t>(i % 100);
  Write("few.gif", OneFrameGif(100, 80, few));
  Write("data.bin", std::vector<uint8_t>(300, 0xA5));
  std::string errors;
  ASSERT_EQ(Pack("hide " + Path("carrier.gif") + " " + Path("data.bin") + " -o " + Path("out.gif"), &errors), 0);
  EXPECT_NE(errors.find("pellux-pack: hide: 1 bit per pixel; 0 of 1 painted frames look as before; the picture grew by "),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("pellux-pack: hide: reduced frame 0 from 256 to 128 colours\n"), std::string::npos) << errors;
  EXPECT_NE(errors.find("pellux-pack: hide: painted frame 0 (frame 0): PSNR "), std::string::npos) << errors;

  // Flags 0: the viewer leaves data that is no media package alone, so
  // nothing else is said.
  ASSERT_EQ(Pack("hide " + Path("few.gif") + " " + Path("data.bin") + " -o " + Path("out.gif") + " --bits 1 --flags 0",
                 &errors),
            0);
  const auto grown = [&](const char* in) { return std::to_string(Read("out.gif").size() - Read(in).size()); };
  EXPECT_EQ(errors, "pellux-pack: hide: 1 bit per pixel; every frame looks as before; the picture grew by " +
                        grown("few.gif") + " bytes\n");

  // Two frames of 100 greys each share a table that holds 128 at 1 bit: the
  // second gets one of its own, and one line says so.
  std::vector<uint8_t> others(few.size());
  for (size_t i = 0; i < others.size(); ++i) others[i] = static_cast<uint8_t>(100 + i % 100);
  Write("two.gif", TGifBuilder()
                       .Header()
                       .ScreenWithColors(100, 80, Grey(256))
                       .Frame(0, 0, 100, 80, few)
                       .Frame(0, 0, 100, 80, others)
                       .Trailer()
                       .Take());
  ASSERT_EQ(Pack("hide " + Path("two.gif") + " " + Path("data.bin") + " -o " + Path("out.gif") + " --bits 1 --flags 0",
                 &errors),
            0);
  EXPECT_EQ(errors, "pellux-pack: hide: 1 bit per pixel; every frame looks as before; 1 frame got a local colour "
                    "table of its own; the picture grew by " +
                        grown("two.gif") + " bytes\n");
}

TEST_F(PackHidden, RefusalsAndFailuresExitNonZero) {
  Write("carrier.gif", Carrier());
  Write("big.bin", std::vector<uint8_t>(5000, 1));
  std::string errors;
  EXPECT_EQ(Pack("hide " + Path("carrier.gif") + " " + Path("big.bin") + " -o " + Path("out.gif") + " --bits 1",
                 &errors),
            1);
  EXPECT_NE(errors.find("room for 705 bytes at 1 bits per pixel"), std::string::npos) << errors;
  // Chosen bits go as far as 4.
  EXPECT_EQ(Pack("hide " + Path("carrier.gif") + " " + Path("big.bin") + " -o " + Path("out.gif"), &errors), 1);
  EXPECT_NE(errors.find("room for 2823 bytes at 4 bits per pixel"), std::string::npos) << errors;
  EXPECT_FALSE(fs::exists(Path("out.gif")));

  EXPECT_NE(Pack("hide " + Path("carrier.gif") + " " + Path("big.bin") + " -o " + Path("out.gif") + " --bits 3",
                 &errors),
            0);
  EXPECT_NE(errors.find("--bits must be 1, 2, 4 or auto"), std::string::npos) << errors;

  EXPECT_EQ(Pack("extract-hidden " + Path("carrier.gif") + " " + Path("back.bin"), &errors), 1);
  EXPECT_NE(errors.find("This file does not contain fish"), std::string::npos) << errors;
  EXPECT_FALSE(fs::exists(Path("back.bin")));
}

}  // namespace
