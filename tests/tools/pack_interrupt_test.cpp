// pellux-pack interrupted: every command, stopped by SIGINT, SIGTERM or
// SIGHUP at each call that creates, writes or renames a file, leaves exactly
// what was there before and ends with 128 + the signal's number.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tests/sound/sound_fixtures.h"
#include "tests/tools/pack_fixtures.h"
#include "tests/tools/run_command.h"

using namespace pellux;
namespace fs = std::filesystem;

namespace {

// Every entry under `folder`: its kind and bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    entries[fs::relative(entry.path(), folder).string()] = entry.is_directory() ? "folder" : ReadText(entry.path());
  return entries;
}

// What differs, by name, for a readable failure.
std::string Differences(const std::map<std::string, std::string>& now, const std::map<std::string, std::string>& was) {
  std::string text;
  for (const auto& [name, bytes] : now)
    if (!was.count(name)) text += " new " + name;
    else if (was.at(name) != bytes) text += " changed " + name;
  for (const auto& [name, bytes] : was)
    if (!now.count(name)) text += " gone " + name;
  return text;
}

void Restore(const std::string& folder, const std::map<std::string, std::string>& entries) {
  fs::remove_all(folder);
  fs::create_directory(folder);
  for (const auto& [name, bytes] : entries) {
    if (bytes == "folder") fs::create_directories(folder + "/" + name);
    else std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
  }
}

RunLimits InterruptAt(long point, int signal, bool twice = false) {
  std::vector<std::string> environment = {"LD_PRELOAD=" + std::string(PELLUX_INTERRUPT_POINTS),
                                          "PELLUX_INTERRUPT_AT=" + std::to_string(point),
                                          "PELLUX_INTERRUPT_SIGNAL=" + std::to_string(signal),
                                          // an instrumented build's runtime need not come first
                                          "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
  if (twice) environment.push_back("PELLUX_INTERRUPT_TWICE=1");
  return RunLimits::Environment(environment);
}

class PackInterrupt : public testing::Test {
protected:
  void SetUp() override {
    gif = tmp.Write("pic.gif", AnimatedGif(4));
    data = tmp.Write("data.bin", std::string(3000, 'd'));
    tmp.Write("a.mid", AsText(sound_test::OneNoteMidi(64, 96)));
    ASSERT_EQ(RunPack({"archive", "-o", tmp.path + "/a.arc", data}).status, 0);
    ASSERT_EQ(RunPack({"package", "-o", tmp.path + "/media.arc", "--midi", tmp.path + "/a.mid@0"}).status, 0);
    ASSERT_EQ(RunPack({"build", "-o", tmp.path + "/show", "--gif", gif, "--media", tmp.path + "/media.arc"}).status, 0);
    // What a forced folder command finds: an older file of its own and one of someone else.
    for (const char* folder : {"/old-frames", "/old-extract"}) fs::create_directory(tmp.path + folder);
    tmp.Write("old-frames/frame-0000.png", "older frame");
    tmp.Write("old-frames/frame-0009.png", "older frame beyond this render");
    tmp.Write("old-frames/notes.txt", "mine");
    tmp.Write("old-extract/picture.gif", "older picture");
    tmp.Write("older-show", "older presentation");
  }
  struct Case {
    std::vector<std::string> args;
    bool forced = false;  // into a folder that was there before
  };
  std::vector<Case> Cases() const {
    const std::string& t = tmp.path;
    return {
        {{"build", "-o", t + "/new-show", "--gif", gif}},
        {{"build", "-o", t + "/older-show", "--gif", gif, "--media", t + "/media.arc"}},
        {{"archive", "-o", t + "/b.arc", data, gif}},
        {{"package", "-o", t + "/s.arc", "--midi", t + "/a.mid@0"}},
        {{"hide", gif, data, "-o", t + "/hidden.gif", "--flags", "0"}},
        {{"restore", t + "/a.arc", t + "/restored"}},
        {{"extract", t + "/show", t + "/extracted"}},
        {{"extract", t + "/show", t + "/old-extract", "--force"}, true},
        {{"render", gif, t + "/frames/new"}},
        {{"render", gif, t + "/old-frames", "--force"}, true},
    };
  }
  TTempFolder tmp;
  std::string gif, data;
};

TEST_F(PackInterrupt, EveryCommandLeavesOnlyWhatWasThereBefore) {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (const Case& c : Cases()) {
    std::string what = "pellux-pack";
    for (const std::string& arg : c.args)
      what += " " + (arg.rfind(tmp.path, 0) == 0 ? arg.substr(tmp.path.size() + 1) : arg);
    const auto before = Snapshot(tmp.path);
    ASSERT_EQ(RunPack(c.args).status, 0) << what;
    const auto after = Snapshot(tmp.path);
    Restore(tmp.path, before);
    long point = 1;
    for (;; ++point) {
      const int signal = signals[point % 3];
      CommandResult r = RunPack(c.args, InterruptAt(point, signal));
      if (r.status == 0) break;  // the run had fewer points: it finished
      ASSERT_EQ(r.status, 128 + signal) << what << " at point " << point << ": " << r.errors;
      const auto now = Snapshot(tmp.path);
      // Replaced files in a folder that was there cannot be put back once
      // they are being renamed in: such a run leaves the finished output.
      if (c.forced && now == after) continue;
      ASSERT_TRUE(now == before) << what << " at point " << point << ":" << Differences(now, before);
      ASSERT_LT(point, 400) << what << " never finished";
    }
    EXPECT_GT(point, 3) << what << ": too few points to say anything";
    std::printf("%s: interrupted at %ld points\n", what.c_str(), point - 1);
    Restore(tmp.path, before);
  }
}

TEST_F(PackInterrupt, ASecondSignalEndsTheRunAtOnce) {
  // The second comes while the first one's clean-up runs.
  CommandResult r = RunPack({"render", gif, tmp.path + "/frames"}, InterruptAt(12, SIGTERM, true));
  EXPECT_EQ(r.status, 128 + SIGTERM);
  EXPECT_TRUE(r.signaled) << "ended by the signal itself, not by an exit";
}

TEST_F(PackInterrupt, ForcedFolderOutputReplacesOldFilesOnlyWhenFinished) {
  CommandResult r = RunPack({"render", gif, tmp.path + "/old-frames", "--force"});
  ASSERT_EQ(r.status, 0) << r.errors;
  const auto after = Snapshot(tmp.path + "/old-frames");
  std::vector<std::string> names;
  for (const auto& [name, bytes] : after) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"frame-0000.png", "frame-0001.png", "frame-0002.png", "frame-0003.png",
                                             "frames.tsv", "notes.txt"}));
  EXPECT_NE(after.at("frame-0000.png"), "older frame");
}

}  // namespace
