#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "archive/backup_file.h"
#include "archive/file_date.h"
#include "tests/archive/archive_bytes.h"
#include "tests/archive/restore_helpers.h"

using namespace pellux;

namespace {
std::time_t LocalMoment(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // Lets mktime work out daylight saving time for that date, so the hour stays the one asked for.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// The date fills the upper 16 bits and the time the lower 16, with seconds halved to fit 5 bits.
// For 2021-06-15 13:45:30 the date is 41 * 512 + 6 * 32 + 15 = 21199 and the time 13 * 2048 + 45 *
// 32 + 15 = 28079. From 2044 on the top bit is set and the result is negative.
int32_t Packed(int year, int month, int day, int hour, int minute, int second) {
  const uint32_t date = (uint32_t(year - 1980) << 9) | (uint32_t(month) << 5) | uint32_t(day);
  const uint32_t time = (uint32_t(hour) << 11) | (uint32_t(minute) << 5) | uint32_t(second / 2);
  return static_cast<int32_t>((date << 16) | time);
}

class ScratchFile : public ::testing::Test {
protected:
  void SetUp() override {
    path_ = (std::filesystem::temp_directory_path() /
             ("pellux-mode-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string();
  }
  void TearDown() override { std::filesystem::remove(path_); }
  void Create(std::time_t modified) {
    std::ofstream(path_) << "present";
    // Set after the write, which would otherwise stamp the file with the current time.
    const utimbuf times{modified, modified};
    ASSERT_EQ(::utime(path_.c_str(), &times), 0);
  }
  std::string path_;
};

TEST_F(ScratchFile, FileDatesArePackedLocalTimeInTwoSecondSteps) {
  const std::time_t moment = LocalMoment(2021, 6, 15, 13, 45, 31);
  EXPECT_EQ(DateTimeToFileDate(moment), Packed(2021, 6, 15, 13, 45, 30));
  EXPECT_EQ(DateTimeToFileDate(LocalMoment(1980, 1, 1, 0, 0, 0)), Packed(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(DateTimeToFileDate(LocalMoment(2107, 12, 31, 23, 59, 59)), Packed(2107, 12, 31, 23, 59, 58));
  // A year before 1980 does not fit the packed form and gives -1, the value FileAge returns for a
  // missing file or a directory.
  EXPECT_EQ(DateTimeToFileDate(LocalMoment(1979, 12, 31, 23, 59, 59)), -1);

  EXPECT_EQ(FileAge(path_), -1);
  EXPECT_FALSE(FileExists(path_));
  Create(moment);
  EXPECT_EQ(FileAge(path_), Packed(2021, 6, 15, 13, 45, 30));
  EXPECT_TRUE(FileExists(path_));
  EXPECT_EQ(FileAge(std::filesystem::temp_directory_path().string()), -1);
  EXPECT_FALSE(FileExists(""));
}

// Two entries: the first one's handler points CurrentFileName at the file,
// so the second entry is judged against it; its decision is recorded.
bool DecisionFor(TRestoreMode mode, const std::string& judged, int32_t entryDate) {
  TBackupFile backup;
  backup.RestoreMode = mode;
  std::vector<bool> decisions;
  backup.OnRestoreFile = [&](TBackupFile*, std::string& name, int32_t, bool& restore) {
    decisions.push_back(restore);
    name = judged;
  };
  const auto archive = TArchiveBytes().Header()
                           .Record("first", entryDate).Tag("EC2").StoredBlock(Pattern(4)).End()
                           .Record("second", entryDate).Tag("EC2").StoredBlock(Pattern(4)).End().End().bytes();
  EXPECT_TRUE(RunRestore(backup, archive).result);
  EXPECT_EQ(decisions.size(), 2u);
  return decisions.size() == 2 && decisions[1];
}

TEST_F(ScratchFile, RestoreModesJudgeTheCurrentFileName) {
  Create(LocalMoment(2020, 3, 10, 12, 0, 0));
  // Two seconds is the smallest difference the packed form can show.
  const int32_t newer = Packed(2020, 3, 10, 12, 0, 2);  // the entry is newer than the file
  const int32_t same = Packed(2020, 3, 10, 12, 0, 0);
  const int32_t older = Packed(2019, 1, 1, 0, 0, 0);
  const std::string missing = path_ + ".missing";

  // Columns speak of the file on disk, so whenFileOlder goes with the newer entry date.
  const struct {
    TRestoreMode mode;
    bool whenMissing, whenFileOlder, whenSameAge, whenFileNewer;
  } cases[] = {
      {rmAll, true, true, true, true},
      {rmNoOverwrite, true, false, false, false},
      {rmNewer, true, true, false, false},
      {rmExisting, false, true, true, true},
      {rmExistingNewer, false, true, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecisionFor(c.mode, missing, newer), c.whenMissing) << "mode " << c.mode;
    EXPECT_EQ(DecisionFor(c.mode, path_, newer), c.whenFileOlder) << "mode " << c.mode;
    EXPECT_EQ(DecisionFor(c.mode, path_, same), c.whenSameAge) << "mode " << c.mode;
    EXPECT_EQ(DecisionFor(c.mode, path_, older), c.whenFileNewer) << "mode " << c.mode;
  }
}

TEST(RestoreModes, ExistingWithoutAHandlerRestoresNothingFromAStream) {
  TBackupFile backup;
  backup.RestoreMode = rmExisting;
  const auto archive = TArchiveBytes().Header().Record("x").Tag("EC2").StoredBlock(Pattern(10)).End().End().bytes();
  const RestoreOutcome outcome = RunRestore(backup, archive);
  EXPECT_TRUE(outcome.result);
  EXPECT_TRUE(outcome.destination.empty());
}
}  // namespace
