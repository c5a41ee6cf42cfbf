// Every writing command of pellux-pack: what it may replace, what it refuses,
// and what it leaves behind when it fails.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <filesystem>

#include "tests/tools/pack_fixtures.h"
#include "tests/tools/run_command.h"

using namespace pellux;
namespace fs = std::filesystem;

namespace {

// Lists the names directly inside a folder, not those in its subfolders. directory_iterator
// promises no order, so the names are sorted to let two listings be compared with ==.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The type and permission bits together. stat() follows symbolic links, so a link reports its
// target. info starts zeroed, so a path that cannot be examined should give 0, which none of the
// S_IS... tests accepts.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode;
}

class PackOutput : public testing::Test {
protected:
  void SetUp() override {
    gif = tmp.Write("pic.gif", AnimatedGif(3));
    data = tmp.Write("data.bin", std::string(40, 'd'));
  }
  // The commands that write one file, with OUT where the output goes.
  std::vector<std::vector<std::string>> Writers(const std::string& out) const {
    return {
        {"build", "-o", out, "--gif", gif},
        {"archive", "-o", out, data},
        {"hide", gif, data, "-o", out, "--layout", "2", "--flags", "0"},
    };
  }
  TTempFolder tmp;
  std::string gif, data;
};

TEST_F(PackOutput, RefusesDevicesFifosSocketsAndFoldersAndLeavesThemAlone) {
  const std::string device = tmp.path + "/null";
  // Major 1, minor 3 are the numbers of /dev/null on Linux. Without the privilege to make device
  // nodes the test fails here instead of being skipped.
  ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << "mknod needs root";
  const std::string fifo = tmp.path + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string socketPath = tmp.path + "/sock";
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  // bind() is what creates the socket's name in the folder. The path has to fit in sun_path;
  // "/tmp/pellux-test-XXXXXX/sock" is only 28 characters.
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string folder = tmp.path + "/folder";
  fs::create_directory(folder);
  // Taken after all four obstacles exist, so any later difference comes from the commands.
  const auto before = Entries(tmp.path);

  struct Case {
    std::string path;
    std::string says;
    // Checks the file type after each run. A command that wrote a temporary file and renamed it
    // over the path would turn the device, FIFO or socket into a regular file, even if it also
    // reported an error.
    bool (*still)(const std::string&);
  } cases[] = {
      {device, "is a character device", [](const std::string& p) { return S_ISCHR(ModeOf(p)); }},
      {fifo, "is a FIFO", [](const std::string& p) { return S_ISFIFO(ModeOf(p)); }},
      {socketPath, "is a socket", [](const std::string& p) { return S_ISSOCK(ModeOf(p)); }},
      {folder, "is a folder", [](const std::string& p) { return S_ISDIR(ModeOf(p)); }},
  };
  for (const Case& c : cases) {
    // Four paths by three commands make twelve runs, each of which must name the command, the path
    // and the kind of file in the way.
    for (const auto& args : Writers(c.path)) {
      CommandResult r = RunPack(args);
      EXPECT_EQ(r.status, 1) << args[0] << " " << c.path;
      EXPECT_NE(r.errors.find("pellux-pack: " + args[0] + ": " + c.path + ": " + c.says), std::string::npos)
          << r.errors;
      EXPECT_TRUE(c.still(c.path)) << c.path;
    }
  }
  // Closing the descriptor does not unlink the socket's name, so "sock" is still in the listing
  // compared next.
  close(s);
  EXPECT_EQ(Entries(tmp.path), before) << "a temporary file was left behind";
  // Nor is a device read as an input: it might never end.
  CommandResult input = RunPack({"build", "-o", tmp.path + "/show", "--gif", device});
  EXPECT_EQ(input.status, 1);
  EXPECT_NE(input.errors.find(device + ": is a device, not a file to read"), std::string::npos) << input.errors;
  // Entries() looks only at the top level, so a file written inside the refused folder would show
  // up only here.
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(PackOutput, FollowsASymbolicLinkAndWritesItsTarget) {
  const std::string target = tmp.path + "/target", link = tmp.path + "/link";
  // The link's text is relative and resolves from the link's own folder. It dangles at first, as
  // the target does not exist yet.
  fs::create_symlink("target", link);
  for (const auto& args : Writers(link)) {
    // Removing the target makes each command create it through a dangling link; otherwise the file
    // left by the previous command could satisfy the size check. On the first pass there is
    // nothing to remove, which is not an error.
    fs::remove(target);
    CommandResult r = RunPack(args);
    ASSERT_EQ(r.status, 0) << args[0] << r.errors;
    EXPECT_TRUE(fs::is_symlink(link)) << args[0];
    // symlink_status() does not follow links, so this proves the target itself is a plain file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << args[0];
    EXPECT_GT(fs::file_size(target), 0u) << args[0];
  }
}

TEST_F(PackOutput, RefusesToWriteOverAnInputThroughAnyName) {
  const std::string original = ReadText(gif);
  fs::create_symlink("pic.gif", tmp.path + "/alias.gif");
  fs::create_hard_link(gif, tmp.path + "/hard.gif");
  // The input's own path, a symbolic link, a hard link and a path with an extra "/./". Comparing
  // path strings would catch only the first; the hard link is not even a link to resolve, but a
  // second name for the same file.
  for (const std::string& out : {gif, tmp.path + "/alias.gif", tmp.path + "/hard.gif", tmp.path + "/./pic.gif"}) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"build", "-o", out, "--gif", gif},
                                                                  {"hide", gif, data, "-o", out, "--flags", "0"}}) {
      CommandResult r = RunPack(args);
      EXPECT_EQ(r.status, 1) << args[0] << " -o " << out;
      EXPECT_NE(r.errors.find("is the same file as the input"), std::string::npos) << r.errors;
    }
  }
  // The viewer program counts as an input of build too, although it is not among the arguments as
  // one. A failure here could overwrite the built viewer that other runs rely on.
  CommandResult viewer = RunPack({"build", "-o", ViewerBinary(), "--gif", gif});
  EXPECT_EQ(viewer.status, 1);
  EXPECT_NE(viewer.errors.find("is the same file as the input"), std::string::npos) << viewer.errors;
  EXPECT_EQ(ReadText(gif), original);

  // render --force never removes its own input.
  const std::string frames = tmp.path + "/frames";
  fs::create_directory(frames);
  // The input sits under a name that render itself gives to its first frame, so --force would
  // otherwise be entitled to replace it. The content is still a GIF despite the .png name.
  fs::copy_file(gif, frames + "/frame-0000.png");
  CommandResult render = RunPack({"render", frames + "/frame-0000.png", frames, "--force"});
  EXPECT_EQ(render.status, 1);
  EXPECT_NE(render.errors.find("is the same file as the input"), std::string::npos) << render.errors;
  EXPECT_EQ(ReadText(frames + "/frame-0000.png"), original);
}

TEST_F(PackOutput, AFailedWriteSaysWhyAndLeavesNothing) {
  const std::string out = tmp.path + "/show";
  const auto before = Entries(tmp.path);
  // The presentation is larger than 4096 bytes, so the write fails partway. "File too large" is
  // the system's text for EFBIG.
  CommandResult r = RunPack({"build", "-o", out, "--gif", gif}, RunLimits::FileSize(4096));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("pellux-pack: build: " + out + ": File too large"), std::string::npos) << r.errors;
  EXPECT_EQ(Entries(tmp.path), before);

  // An old file of that name stays whole.
  tmp.Write("show", "old presentation");
  r = RunPack({"build", "-o", out, "--gif", gif}, RunLimits::FileSize(4096));
  EXPECT_EQ(r.status, 1);
  // Holds only if the old file is neither truncated nor replaced before the new one is complete.
  EXPECT_EQ(ReadText(out), "old presentation");
}

TEST_F(PackOutput, NewFilesTakeTheUmaskAndReplacedFilesKeepTheirMode) {
  const std::string show = tmp.path + "/show", archive = tmp.path + "/a.arc";
  ASSERT_EQ(RunPack({"build", "-o", show, "--gif", gif}, RunLimits::Umask(027)).status, 0);
  // A new presentation is executable: 0777 without the mask 027 is 0750. The archive below starts
  // from 0666, and without 022 that is 0644.
  EXPECT_EQ(ModeOf(show) & 07777, 0750u);
  ASSERT_EQ(RunPack({"archive", "-o", archive, data}, RunLimits::Umask(022)).status, 0);
  EXPECT_EQ(ModeOf(archive) & 07777, 0644u);

  chmod(archive.c_str(), 0600);
  // With a mask of 0 a new archive would get 0666, so finding 0600 afterwards shows the mode came
  // from the replaced file.
  ASSERT_EQ(RunPack({"archive", "-o", archive, data}, RunLimits::Umask(0)).status, 0);
  EXPECT_EQ(ModeOf(archive) & 07777, 0600u);
  chmod(show.c_str(), 0640);  // a presentation stays executable where it is readable
  ASSERT_EQ(RunPack({"build", "-o", show, "--gif", gif}).status, 0);
  // Execute is added where read is set: 0640 has read for owner and group, so 0110 is added and
  // gives 0750; others get nothing.
  EXPECT_EQ(ModeOf(show) & 07777, 0750u);
}

TEST_F(PackOutput, DashIsStandardOutputForOneStreamAndRefusedForAPresentation) {
  CommandResult archive = RunPack({"archive", "-o", "-", data});
  EXPECT_EQ(archive.status, 0) << archive.errors;
  EXPECT_NE(archive.output.find("EC2"), std::string::npos);
  CommandResult hidden = RunPack({"hide", gif, data, "-o", "-", "--flags", "0"});
  EXPECT_EQ(hidden.status, 0) << hidden.errors;
  // The picture's signature must be the first output, so no message may precede it on standard
  // output.
  EXPECT_EQ(hidden.output.substr(0, 6), "GIF89a");

  CommandResult show = RunPack({"build", "-o", "-", "--gif", gif});
  EXPECT_EQ(show.status, 1);
  EXPECT_TRUE(show.output.empty());
  // Looks in the working directory for a file literally named "-".
  EXPECT_FALSE(fs::exists("-"));
  // Standard input as an input.
  CommandResult piped = RunPack({"archive", "-o", "-", "-"}, RunLimits::Input("x"));
  // Status 2 here, while the refused outputs in the other tests give 1.
  EXPECT_EQ(piped.status, 2) << "an archive entry needs a name";
}

TEST_F(PackOutput, RenderWantsAnEmptyFolderAndForceReplacesOnlyItsOwnFiles) {
  const std::string frames = tmp.path + "/frames";
  // Five frames leave frame-0000.png to frame-0004.png in a folder render makes itself.
  ASSERT_EQ(RunPack({"render", tmp.Write("five.gif", AnimatedGif(5)), frames}).status, 0);
  ASSERT_TRUE(fs::exists(frames + "/frame-0004.png"));
  tmp.Write("frames/notes.txt", "mine");

  CommandResult refused = RunPack({"render", gif, frames});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.errors.find(frames + ": the folder is not empty"), std::string::npos) << refused.errors;
  EXPECT_TRUE(fs::exists(frames + "/frame-0004.png"));

  CommandResult forced = RunPack({"render", gif, frames, "--force"});
  ASSERT_EQ(forced.status, 0) << forced.errors;
  // The second picture has three frames. The older frame-0003.png and frame-0004.png must be gone,
  // not left mixed with the new set, while notes.txt, which render did not write, stays.
  EXPECT_EQ(Entries(frames), (std::vector<std::string>{"frame-0000.png", "frame-0001.png", "frame-0002.png",
                                                        "frames.tsv", "notes.txt"}));
  EXPECT_EQ(ReadText(frames + "/notes.txt"), "mine");
}

TEST_F(PackOutput, RenderThatCannotWriteAFrameFailsNamingItAndRemovesWhatItWrote) {
  // Frame 0 is flat and compresses to below the 4000-byte limit. The others are random: 300 x 200
  // pixels at 2 bits need about 15000 bytes. The failure therefore falls on frame-0001.png, when
  // one frame is already written and has to be removed.
  const std::string big = tmp.Write("big.gif", AnimatedGif(4, 300, 200, true));
  const std::string frames = tmp.path + "/frames";
  CommandResult r = RunPack({"render", big, frames}, RunLimits::FileSize(4000));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("/frames/frame-0001.png: File too large"), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("File too large"), std::string::npos) << r.errors;
  EXPECT_EQ(r.output.find("frames painted"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(frames)) << "the folder it made goes again";
}

}  // namespace
