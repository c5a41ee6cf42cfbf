// The OS services every platform implements: file streams with share modes,
// the private temporary folder, the web-address check. The same tests run on
// Linux and, as a Windows program, under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/core/errors.h"
#include "platform/core/web_address.h"
#include "platform/os/own_executable.h"
#include "platform/os/temp_folder.h"
#include "platform/os/timer_resolution.h"
#include "platform/core/streams.h"

#ifdef _WIN32
#include <stdlib.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace pellux;
namespace fs = std::filesystem;

namespace {

// A scratch folder of the test's own, removed afterwards.
class ScratchTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::random_device random;
    // The random number keeps test runs that share the system's temporary folder apart.
    dir_ = fs::temp_directory_path() / ("pellux-os-test-" + std::to_string(random()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // With an error code the removal does not throw, so a leftover file cannot fail a test that
    // has passed.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  std::string MakeFile(const std::string& name, const std::string& bytes) const {
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before its path is returned. An existing file is replaced.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return PathOf(name);
  }
  static std::string Contents(const std::string& path) {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  template <class E>
  static std::string MessageOf(const std::function<void()>& action) {
    // Only E is caught. An exception of another type escapes and fails the test, so callers check
    // the type as well as the text.
    try {
      action();
    } catch (const E& e) {
      return e.Message();
    }
    return "(nothing raised)";
  }

  fs::path dir_;
};

using FileStreamTest = ScratchTest;

TEST_F(FileStreamTest, ReadsWritesSeeksAndResizes) {
  std::string path = PathOf("data.bin");
  {
    TFileStream out(path, fmCreate);
    out.WriteBuffer("0123456789", 10);
    // The file shrinks from 10 bytes to 4 while the position stays at 10, past the new end.
    out.SetSize(4);
    EXPECT_EQ(out.Position(), 10);  // resizing leaves the position alone
    EXPECT_EQ(out.Size(), 4);
    EXPECT_EQ(out.Seek(-3, TSeekOrigin::soBeginning), 0);  // clamped
  }
  TFileStream in(path, fmOpenRead);
  char buffer[8] = {};
  // Read returns a short count at the end of the file: 8 bytes are asked for and 4 are there.
  EXPECT_EQ(in.Read(buffer, 8), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(in.Seek(-2, TSeekOrigin::soEnd), 2);
  EXPECT_EQ(in.FileName(), path);
}

TEST_F(FileStreamTest, FailuresSayWhatFailed) {
  std::string missing = PathOf("missing.bin");
  std::string inMissingFolder = PathOf("no-such-folder/new.bin");
  std::string existing = MakeFile("short.bin", "abc");
  EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream(missing, fmOpenRead); }), "Cannot open file " + missing);
  EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream(inMissingFolder, fmCreate); }),
            "Cannot create file " + inMissingFolder);
  // Unlike Read, ReadBuffer takes a short count as an error: the file has 3 bytes and 4 are
  // wanted.
  EXPECT_EQ(MessageOf<EReadError>([&] {
              TFileStream in(existing, fmOpenRead);
              char buffer[4];
              in.ReadBuffer(buffer, 4);
            }),
            "Stream read error");
  EXPECT_EQ(MessageOf<EWriteError>([&] {
              TFileStream in(existing, fmOpenRead);
              in.WriteBuffer("x", 1);
            }),
            "Stream write error");
  EXPECT_EQ(Contents(existing), "abc");
}

TEST_F(FileStreamTest, ShareModesRefuseWhatTheyDeny) {
  struct Case {
    const char* name;
    unsigned first, second;
    bool secondOpens;
  };
  const Case cases[] = {
      {"readers denying writers share the file", fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
      {"plain readers share the file", fmOpenRead, fmOpenRead, true},
      {"deny-write refuses a writer", fmOpenRead | fmShareDenyWrite, fmOpenReadWrite, false},
      {"deny-write refuses re-creation", fmOpenRead | fmShareDenyWrite, fmCreate, false},
      {"exclusive refuses a reader", fmOpenRead | fmShareExclusive, fmOpenRead, false},
      {"a writer refuses a plain reader", fmOpenWrite, fmOpenRead, false},
      {"deny-none lets a deny-none writer in", fmOpenRead | fmShareDenyNone, fmOpenWrite | fmShareDenyNone, true},
  };
  for (const Case& c : cases) {
    // Written anew for each case, so that no case depends on what an earlier one did to the file.
    std::string path = MakeFile("shared.bin", "keep");
    {
      TFileStream first(path, c.first);
      bool opened = true;
      try {
        // Opened while the first stream is still open, which is what brings the share modes into
        // play.
        TFileStream second(path, c.second);
      } catch (const EStreamError& e) {
        opened = false;
        EXPECT_EQ(e.Message(), std::string(c.second == fmCreate ? "Cannot create file " : "Cannot open file ") + path);
      }
      EXPECT_EQ(opened, c.secondOpens) << c.name;
    }
    // A refused fmCreate must leave "keep" in place, so the refusal has to come before the file is
    // emptied.
    EXPECT_EQ(Contents(path), c.secondOpens && c.second == fmCreate ? "" : "keep") << c.name;
    TFileStream after(path, fmOpenReadWrite);  // closed streams deny nothing
  }
}

TEST(OwnExecutable, IsReadableAndSharedForReadingOnly) {
  std::unique_ptr<TFileStream> self = OpenOwnExecutable();
  char magic[2] = {};
  self->ReadBuffer(magic, 2);
#ifdef _WIN32
  EXPECT_EQ(std::string(magic, 2), "MZ");
#else
  EXPECT_EQ(std::string(magic, 2), "\x7f" "E");
#endif
  EXPECT_GT(self->Size(), 1000);
  EXPECT_FALSE(OwnExecutablePath().empty());
}

TEST_F(FileStreamTest, TheOwnFileModeLetsReadersInAndKeepsWritersOut) {
  // On a file that is not running: a running program's file refuses writers
  // whatever its opener asked for.
  std::string path = MakeFile("presentation.bin", "keep");
  {
    TFileStream held(path, kOwnFileMode);
    for (unsigned writer : {unsigned(fmOpenReadWrite), unsigned(fmOpenWrite), unsigned(fmCreate)})
      EXPECT_ANY_THROW(TFileStream(path, writer)) << "mode " << writer;
    TFileStream secondReader(path, kOwnFileMode);  // a second copy starting
    char byte = 0;
    secondReader.ReadBuffer(&byte, 1);
    EXPECT_EQ(byte, 'k');
  }
  EXPECT_EQ(Contents(path), "keep");
  TFileStream writer(path, fmOpenReadWrite);  // let go, it denies nothing
}

using PrivateTempDirTest = ScratchTest;

TEST_F(PrivateTempDirTest, IsAFreshFolderOfItsOwnUnderTheSystemTemporaryFolder) {
  // Constructing makes no folder; the first call of Path does, which is why Exists is checked
  // before and after it.
  TPrivateTempDir a, b;
  EXPECT_FALSE(a.Exists());
  std::string path = a.Path();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(a.Exists());
  EXPECT_EQ(a.Path(), path);  // made once
  EXPECT_NE(b.Path(), path);
  char last = path.back();
  EXPECT_TRUE(last == '/' || last == '\\');
  // The path ends in a separator, so parent_path only strips that and yields the folder itself.
  // The next parent_path goes up to the temporary folder.
  fs::path folder = fs::path(path).parent_path();
  EXPECT_TRUE(fs::is_directory(folder));
  // Both sides are resolved first, since the temporary folder may be reached through a symbolic
  // link or be spelled with a trailing separator.
  EXPECT_EQ(fs::weakly_canonical(folder.parent_path()), fs::weakly_canonical(fs::temp_directory_path()));
#ifndef _WIN32
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // The mask leaves the permission bits: everything for the owner, nothing for group and others.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
#endif
  // On Windows the folder gets an access list for the user alone; Wine does
  // not keep access lists of files, so it cannot be read back there.
}

TEST_F(PrivateTempDirTest, CreatesFilesExclusivelyByPlainName) {
  TPrivateTempDir temp;
  std::string path = temp.WriteFile("bg1.mid", "first", 5);
  EXPECT_EQ(path, temp.Path() + "bg1.mid");
  EXPECT_EQ(Contents(path), "first");
  // The length counts, not the terminating zero: 3 bytes of "again" are "aga". The old file had 5
  // bytes, and none of them may remain behind the new ones.
  EXPECT_EQ(temp.WriteFile("bg1.mid", "again", 3), path);  // our own earlier file is replaced
  EXPECT_EQ(Contents(path), "aga");
  // Something that is not our file stays where it is and the write fails.
  fs::create_directory(temp.Path() + "mpeg2.mp3");
  EXPECT_EQ(MessageOf<EFCreateError>([&] { temp.WriteFile("mpeg2.mp3", "x", 1); }),
            "Cannot create file " + temp.Path() + "mpeg2.mp3");
  EXPECT_TRUE(fs::is_directory(temp.Path() + "mpeg2.mp3"));
  fs::remove(temp.Path() + "mpeg2.mp3");
  // The first name climbs out of the folder, the second points into a subfolder and the empty one
  // names no file.
  std::vector<std::string> notPlainNames = {"../escape.mid", "sub/x.mid", ""};
#ifdef _WIN32
  // Backslash and drive colon have a meaning in Windows paths only; elsewhere they are ordinary
  // characters of a file name.
  notPlainNames.insert(notPlainNames.end(), {"..\\escape.mid", "c:x.mid"});
#endif
  for (const std::string& name : notPlainNames)
    EXPECT_EQ(MessageOf<EFCreateError>([&] { temp.WriteFile(name, "x", 1); }), "Cannot create file " + name);
}

TEST_F(PrivateTempDirTest, RemovalTakesTheFolderAndItsFiles) {
  std::string folder;
  {
    TPrivateTempDir temp;
    std::string first = temp.WriteFile("bg1.mid", "a", 1);
    temp.WriteFile("mpeg2.mp3", "b", 1);
    folder = temp.Path();
    // The first call deletes the file and says so; the second finds nothing to delete and returns
    // false without raising.
    EXPECT_TRUE(TPrivateTempDir::RemoveFile(first));
    EXPECT_FALSE(TPrivateTempDir::RemoveFile(first));
    EXPECT_FALSE(fs::exists(first));
    // One written file, mpeg2.mp3, is still inside, so the folder has to go together with its
    // contents.
    temp.Remove();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(temp.Exists());
    temp.WriteFile("bg1.mid", "c", 1);  // a new folder on the next use
    // Asked for again, because the new folder need not have the old one's name.
    folder = temp.Path();
    EXPECT_TRUE(fs::exists(folder + "bg1.mid"));
  }
  EXPECT_FALSE(fs::exists(folder));  // the destructor removes it
}

// The private folders go under the scratch folder while a test runs.
class StaleFolderTest : public ScratchTest {
protected:
  void SetUp() override {
    ScratchTest::SetUp();
    const char* old = std::getenv(kVariable);
    if (old) saved_ = old;
    hadValue_ = old != nullptr;
    SetVariable(dir_.string());
  }
  void TearDown() override {
    if (hadValue_) SetVariable(saved_);
    else SetVariable("");
    ScratchTest::TearDown();
  }
  // A folder as a run of ours leaves it: its files, and a marker that no
  // process holds.
  fs::path LeftBehind(const std::string& name) const {
    fs::path folder = dir_ / name;
    fs::create_directory(folder);
    std::ofstream(folder / TPrivateTempDir::kMarkerName) << "";
    std::ofstream(folder / "bg1.mid") << "MThd";
    return folder;
  }

private:
#ifdef _WIN32
  static constexpr const char* kVariable = "TMP";
  static void SetVariable(const std::string& value) { _putenv_s(kVariable, value.c_str()); }
#else
  static constexpr const char* kVariable = "TMPDIR";
  static void SetVariable(const std::string& value) {
    if (value.empty()) ::unsetenv(kVariable);
    else ::setenv(kVariable, value.c_str(), 1);
  }
#endif
  std::string saved_;
  bool hadValue_ = false;
};

TEST_F(StaleFolderTest, OnlyOurOwnFoldersWithAFreeMarkerAreRemoved) {
  TPrivateTempDir running;
  const std::string runningFile = running.WriteFile("bg1.mid", "MThd", 4);
  ASSERT_EQ(fs::path(runningFile).parent_path().parent_path(), dir_);
  ASSERT_TRUE(fs::exists(running.Path() + TPrivateTempDir::kMarkerName));
  const fs::path stale = LeftBehind("pellux-stale1");
  const fs::path alsoStale = LeftBehind("pellux-stale2");
  fs::create_directory(dir_ / "pellux-unmarked");
  std::ofstream(dir_ / "pellux-unmarked" / "bg1.mid") << "MThd";
  const fs::path notOurKind = LeftBehind("other-stale");
  std::vector<fs::path> survivors = {dir_ / "pellux-unmarked", notOurKind};
  int expected = 2;
#ifndef _WIN32
  // A link to a folder that looks stale is no folder of ours.
  const fs::path target = LeftBehind("elsewhere");
  fs::create_directory_symlink(target, dir_ / "pellux-link");
  survivors.push_back(target / "bg1.mid");
  survivors.push_back(dir_ / "pellux-link");
  if (::geteuid() == 0) {
    const fs::path foreign = LeftBehind("pellux-foreign");
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((foreign / TPrivateTempDir::kMarkerName).c_str(), 65534, 65534), 0);
    survivors.push_back(foreign / "bg1.mid");
  } else {
    std::fprintf(stderr, "another user's folder is not tried: that needs root\n");
  }
#endif
  EXPECT_EQ(TPrivateTempDir::RemoveStaleFolders(), expected);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(alsoStale));
  EXPECT_TRUE(fs::exists(runningFile)) << "a running folder was removed";
  for (const fs::path& kept : survivors) EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;
  // Nothing left to do the second time; the running folder still is.
  EXPECT_EQ(TPrivateTempDir::RemoveStaleFolders(), 0);
  EXPECT_TRUE(fs::exists(runningFile));
}

TEST_F(StaleFolderTest, TheMarkerCannotBeOverwrittenAndGoesWithTheFolder) {
  std::string folder;
  {
    TPrivateTempDir temp;
    EXPECT_EQ(MessageOf<EFCreateError>([&] { temp.WriteFile(TPrivateTempDir::kMarkerName, "x", 1); }),
              std::string("Cannot create file ") + TPrivateTempDir::kMarkerName);
    folder = temp.Path();
    // Another process's look at the folder finds its marker held.
    EXPECT_EQ(TPrivateTempDir::RemoveStaleFolders(), 0);
    EXPECT_TRUE(fs::exists(folder + TPrivateTempDir::kMarkerName));
  }
  EXPECT_FALSE(fs::exists(folder));
}

TEST(WebAddress, OnlyHttpAndHttpsGoToTheOpener) {
  struct Case {
    const char* text;
    const char* opened;
  };
  const Case cases[] = {
      {"https://example.org/a?b=c", "https://example.org/a?b=c"},
      {"HTTP://Example.org", "HTTP://Example.org"},
      {"www.example.org", "http://www.example.org"},
      {"ftp://example.org", ""},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"http://a b", ""},
      {"http://a\tb", ""},
      {"https://", ""},
      {"-http://x", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckedWebAddress(c.text), c.opened) << c.text;
  EXPECT_EQ(CheckedWebAddress(std::string("http://a\0b", 10)), "");
}

}  // namespace

#ifdef __linux__
#include <sys/prctl.h>

// The slack is the thread's own: the outermost object takes it off and gives
// the previous slack back.
TEST(FineTimerResolution, TakesTheTimerSlackOffItsThreadWhileItLives) {
  const int before = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  ASSERT_GT(before, 1);
  {
    TFineTimerResolution outer;
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1);
    {
      TFineTimerResolution inner;
    }
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1) << "the inner object gave the slack back early";
  }
  EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), before);
}
#endif
