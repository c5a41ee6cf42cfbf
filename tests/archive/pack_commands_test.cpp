// pellux-pack archive and restore, run as the user runs them.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "tests/support/tool_rules.h"


namespace {
namespace fs = std::filesystem;

// Holds what one run left behind. A status of -1 means the pipe could not be opened or the command
// did not exit normally; the output mixes standard output and standard error.
struct CommandResult {
  int status;
  std::string output;
};

class PackCommands : public ::testing::Test {
protected:
  void SetUp() override {
    pack_ = fs::path(PELLUX_BUILD_DIR) / "bin" / "pellux-pack";
    // folder_ is named only after this check, so when the tool is absent it stays empty, which
    // TearDown tests before deleting anything.
    if (!fs::exists(pack_)) SKIP_WITHOUT_TOOL("pellux-pack is not built at " << pack_);
    folder_ = fs::temp_directory_path() / ("pellux-pack-archive-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  // Arguments are fixed by the test and quoted; no outside text reaches the shell.
  CommandResult Run(const std::string& arguments) {
    const std::string command = "'" + pack_.string() + "' " + arguments + " 2>&1";
    CommandResult result{-1, ""};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    // pclose waits for the command and returns a wait status, not the exit code, hence the
    // unpacking below.
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }
  std::string Path(const std::string& name) { return "'" + (folder_ / name).string() + "'"; }
  void Write(const std::string& name, const std::string& content) {
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // a following Run opens it.
    std::ofstream(folder_ / name, std::ios::binary) << content;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path pack_, folder_;
};

TEST_F(PackCommands, ArchiveThenRestoreGivesTheFileBack) {
  std::mt19937 random(5);
  std::string content;
  // Each third byte is z and the rest are drawn from a to d, starting z, letter, letter, z. With
  // so few symbols both methods must get below the input size, which is checked after the restore.
  for (int i = 0; i < 300000; ++i) content.push_back(i % 3 ? static_cast<char>('a' + random() % 4) : 'z');
  Write("package.bin", content);
  for (const char* method : {"ec2", "ecs"}) {
    const CommandResult packed = Run("archive -o " + Path("package.arc") + " --method " + method +
                                     " --title Show --file-list " + Path("package.bin"));
    ASSERT_EQ(packed.status, 0) << packed.output;
    const CommandResult restored = Run("restore " + Path("package.arc") + " " + Path("restored.bin"));
    ASSERT_EQ(restored.status, 0) << restored.output;
    EXPECT_TRUE(Read("restored.bin") == content) << method;
    EXPECT_LT(Read("package.arc").size(), content.size()) << method;
  }
}

TEST_F(PackCommands, RestoreFailsWithTheReportOrAPlainMessage) {
  Write("package.bin", std::string(1000, 'q'));
  ASSERT_EQ(Run("archive -o " + Path("good.arc") + " " + Path("package.bin")).status, 0);
  std::string archive = Read("good.arc");

  std::string badTag = archive;
  badTag.replace(badTag.find("EC2"), 3, "XYZ");
  Write("bad-tag.arc", badTag);
  CommandResult result = Run("restore " + Path("bad-tag.arc") + " " + Path("out.bin"));
  EXPECT_EQ(result.status, 1);
  // The archive and the entry are named.
  EXPECT_NE(result.output.find("restore: " + (folder_ / "bad-tag.arc").string() + ": entry \"package.bin\": Cannot read file"),
            std::string::npos)
      << result.output;
  EXPECT_FALSE(fs::exists(folder_ / "out.bin"));

  Write("cut.arc", archive.substr(0, 6));
  result = Run("restore " + Path("cut.arc") + " " + Path("out.bin"));
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("restore: " + (folder_ / "cut.arc").string() + ": restore failed"), std::string::npos) << result.output;

  EXPECT_EQ(Run("archive -o " + Path("x.arc") + " --method lzw " + Path("package.bin")).status, 2);
  EXPECT_EQ(Run("archive " + Path("package.bin")).status, 2);
  EXPECT_EQ(Run("restore " + Path("good.arc")).status, 2);
}
}  // namespace
