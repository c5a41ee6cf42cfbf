// pellux-pack's outputs and another user's links: a link is followed only
// where the kernel's protected-links rule would follow it, a link placed in
// an output folder is replaced and never written through, and a file no one
// may write stays as it is. Needs root, to act as a second user (nobody).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "tests/tools/pack_fixtures.h"
#include "tests/tools/run_command.h"

using namespace pellux;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

class PackOutputLinks : public testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    ::chmod(tmp.path.c_str(), 0755);
    gif = tmp.Write("pic.gif", AnimatedGif(2));
    data = tmp.Write("data.bin", std::string(100, 'd'));
    victim = tmp.Write("victim", "precious");
  }
  // A folder of `mode` owned by `owner`, holding a link `name` -> victim owned by `linkOwner`.
  std::string LinkIn(const std::string& folder, mode_t mode, uid_t owner, uid_t linkOwner) const {
    const std::string path = tmp.path + "/" + folder;
    fs::create_directories(path);
    ::chmod(path.c_str(), mode);
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
    const std::string link = path + "/out";
    fs::create_symlink(victim, link);
    EXPECT_EQ(::lchown(link.c_str(), linkOwner, linkOwner), 0);
    return link;
  }
  TTempFolder tmp;
  std::string gif, data, victim;
};

TEST_F(PackOutputLinks, ALinkIsFollowedOnlyWhereTheKernelWouldFollowIt) {
  struct Case {
    const char* folder;
    mode_t mode;
    uid_t owner, linkOwner;
    bool followed;
  };
  const Case cases[] = {
      {"shared-other", 01777, 0, kNobody, false},   // /tmp and another user's link
      {"shared-mine", 01777, 0, 0, true},           // our own link, as the shell's > writes
      {"shared-owners", 01777, kNobody, kNobody, true},  // the folder owner's link
      {"plain", 0777, 0, kNobody, true},            // not sticky: the folder's users trust each other
  };
  for (const Case& c : cases) {
    const std::string link = LinkIn(c.folder, c.mode, c.owner, c.linkOwner);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"archive", "-o", link, data}, {"hide", gif, data, "-o", link, "--flags", "0"}}) {
      tmp.Write("victim", "precious");
      CommandResult r = RunPack(args);
      if (c.followed) {
        EXPECT_EQ(r.status, 0) << c.folder << " " << args[0] << ": " << r.errors;
        EXPECT_NE(ReadText(victim), "precious") << c.folder << " " << args[0];
      } else {
        EXPECT_EQ(r.status, 1) << c.folder << " " << args[0];
        EXPECT_NE(r.errors.find(link + ": is a symbolic link owned by nobody"), std::string::npos) << r.errors;
        EXPECT_EQ(ReadText(victim), "precious") << c.folder << " " << args[0];
      }
      EXPECT_TRUE(fs::is_symlink(link)) << c.folder;
    }
  }
  // The same rule for an output folder given as a link.
  const std::string folderLink = tmp.path + "/shared-other/frames";
  fs::create_directory(tmp.path + "/elsewhere");
  fs::create_symlink(tmp.path + "/elsewhere", folderLink);
  ASSERT_EQ(::lchown(folderLink.c_str(), kNobody, kNobody), 0);
  CommandResult render = RunPack({"render", gif, folderLink});
  EXPECT_EQ(render.status, 1);
  EXPECT_NE(render.errors.find(folderLink + ": is a symbolic link owned by nobody"), std::string::npos)
      << render.errors;
  EXPECT_TRUE(fs::is_empty(tmp.path + "/elsewhere"));
}

TEST_F(PackOutputLinks, AFileNoOneMayWriteIsRefusedEvenForRootUnlessForced) {
  const std::string locked = tmp.Write("locked.arc", "old");
  ::chmod(locked.c_str(), 0444);
  CommandResult r = RunPack({"archive", "-o", locked, data});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find(locked + ": is read-only"), std::string::npos) << r.errors;
  EXPECT_EQ(ReadText(locked), "old");

  ASSERT_EQ(RunPack({"build", "-o", tmp.path + "/show", "--gif", gif}).status, 0);
  const std::string out = tmp.path + "/back";
  fs::create_directory(out);
  const std::string old = tmp.Write("back/picture.gif", "old");
  ::chmod(old.c_str(), 0444);
  CommandResult forced = RunPack({"extract", tmp.path + "/show", out, "--force"});
  EXPECT_EQ(forced.status, 0) << forced.errors;
  EXPECT_EQ(ReadText(old), ReadText(gif));
}

// Another user keeps swapping a link to our file in at the output names of a
// folder they may write, while 'extract --force' writes into it again and
// again. The loop runs for 2 seconds, or PELLUX_RACE_TRIES runs.
TEST_F(PackOutputLinks, ALinkSwappedIntoTheOutputFolderNeverRedirectsAWrite) {
  ASSERT_EQ(RunPack({"build", "-o", tmp.path + "/show", "--gif", gif}).status, 0);
  const std::string out = tmp.path + "/out";
  fs::create_directory(out);
  ASSERT_EQ(::chown(out.c_str(), kNobody, kNobody), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(1);
    const std::string staged = out + "/.staged", names[] = {out + "/picture.gif", out + "/sounds.tsv"};
    for (unsigned long i = 0;; ++i) {
      ::unlink(staged.c_str());
      if (::symlink(victim.c_str(), staged.c_str()) == 0) ::rename(staged.c_str(), names[i % 2].c_str());
    }
  }
  ASSERT_GT(other, 0);
  const char* wanted = std::getenv("PELLUX_RACE_TRIES");
  const long tries = wanted ? std::atol(wanted) : 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  long done = 0, failed = 0;
  std::string firstFailure;
  while (tries > 0 ? done < tries : std::chrono::steady_clock::now() < end) {
    CommandResult r = RunPack({"extract", tmp.path + "/show", out, "--force"});
    ++done;
    if (r.status != 0 && failed++ == 0) firstFailure = r.errors;
    if (ReadText(victim) != "precious") break;
  }
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  EXPECT_EQ(ReadText(victim), "precious") << "the other user won at try " << done;
  std::printf("%ld tries of extract --force against swapped links, %ld failed runs, victim intact: %s\n", done,
              failed, ReadText(victim) == "precious" ? "yes" : "no");
  if (failed > 0) std::printf("the first failed run said: %s", firstFailure.c_str());
  EXPECT_GT(done, 10);
}

}  // namespace
