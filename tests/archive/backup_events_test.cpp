#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "archive/backup_file.h"
#include "tests/archive/archive_bytes.h"
#include "tests/archive/restore_helpers.h"
#include "platform/os/file_stream.h"

using namespace pellux;

namespace {
using Bytes = std::vector<uint8_t>;

struct ProgressCall {
  std::string name;
  int percent;
  bool operator==(const ProgressCall&) const = default;
};

// An LZRW1KH entry of stored blocks of the given sizes.
TArchiveBytes& LzrwEntry(TArchiveBytes& bytes, const std::vector<int>& blockSizes) {
  int64_t listSize = 0;
  for (int size : blockSizes) listSize += 4 + 1 + size;
  bytes.Tag("ECS").Int32(listSize);
  for (int size : blockSizes) {
    Bytes block(static_cast<size_t>(size) + 1, 0x33);
    block[0] = 0x80;
    bytes.Int32(static_cast<int64_t>(block.size())).Raw(block);
  }
  return bytes;
}

TEST(BackupEvents, RestoreFileSeesEachEntryAndMayRenameAndDecide) {
  struct Call {
    std::string name;
    int32_t date;
    bool decision;
  };
  std::vector<Call> calls;
  TBackupFile backup;
  backup.OnRestoreFile = [&](TBackupFile* sender, std::string& name, int32_t date, bool& restore) {
    EXPECT_EQ(sender, &backup);
    calls.push_back({name, date, restore});
    name = "judged-" + std::to_string(calls.size());
    restore = calls.size() == 2;  // only the second entry
  };
  const Bytes archive = TArchiveBytes().Header()
                            .Record("one", 111).Tag("EC2").StoredBlock(Pattern(5, 1)).End()
                            .Record("FILE:LIST", 222).Tag("EC2").StoredBlock(Pattern(6, 2)).End()
                            .Record("two", 333).Tag("EC2").StoredBlock(Pattern(7, 3)).End()
                            .Record("three", 444).Tag("EC2").StoredBlock(Pattern(8, 4)).End().End().bytes();
  const RestoreOutcome outcome = RunRestore(backup, archive);
  EXPECT_TRUE(outcome.result);
  EXPECT_EQ(outcome.destination, Pattern(7, 3));
  ASSERT_EQ(calls.size(), 3u);  // never for the file list
  EXPECT_EQ(calls[0].name, "");
  EXPECT_EQ(calls[0].date, 111);
  EXPECT_EQ(calls[1].name, "judged-1");
  EXPECT_EQ(calls[1].date, 333);
  EXPECT_EQ(calls[2].date, 444);
  EXPECT_TRUE(calls[0].decision && calls[1].decision && calls[2].decision);  // rmAll
  EXPECT_EQ(backup.CurrentFileName(), "judged-3");
}

class TProgressRecorder {
public:
  explicit TProgressRecorder(TBackupFile& backup) {
    backup.OnProgress = [this, &backup](TBackupFile* sender, const std::string& name, TPercentage percent, bool& go) {
      EXPECT_EQ(sender, &backup);
      calls.push_back({name, percent});
      if (stopAfter > 0 && static_cast<int>(calls.size()) == stopAfter) go = false;
    };
  }
  std::vector<ProgressCall> calls;
  int stopAfter = 0;
};

TEST(BackupEvents, ProgressOncePerLzrwBlockAndNeverForZlibBlocksIntoMemory) {
  TBackupFile backup;
  TProgressRecorder progress(backup);
  backup.OnRestoreFile = [](TBackupFile*, std::string& name, int32_t, bool&) { name = "sounds"; };
  TArchiveBytes bytes;
  bytes.Header(400).Record("a");
  LzrwEntry(bytes, {100, 100, 50});
  bytes.Record("b").Tag("EC2").StoredBlock(Pattern(100)).ZlibBlock(Deflate(Pattern(300))).End();
  bytes.Record("FILE:LIST");
  LzrwEntry(bytes, {60});  // skipped: nothing decoded, nothing counted
  bytes.End();
  const RestoreOutcome outcome = RunRestore(backup, bytes.bytes());
  EXPECT_TRUE(outcome.result);
  const std::vector<ProgressCall> expected = {
      {"sounds", 25}, {"sounds", 50}, {"sounds", 62}, {"sounds", 62}, {"", 100}};
  EXPECT_EQ(progress.calls, expected);
}

TEST(BackupEvents, ProgressIntoAFileStreamCountsZlibAndStoredBlocks) {
  const auto path = std::filesystem::temp_directory_path() / ("pellux-progress-" + std::to_string(::getpid()));
  TBackupFile backup;
  TProgressRecorder progress(backup);
  const Bytes archive = TArchiveBytes().Header(1000).Record("a").Tag("EC2").StoredBlock(Pattern(100))
                            .ZlibBlock(Deflate(Pattern(300))).End().End().bytes();
  TMemoryStream source;
  source.WriteBuffer(archive.data(), static_cast<int64_t>(archive.size()));
  source.SetPosition(0);
  {
    TFileStream destination(path.string(), fmCreate);
    EXPECT_TRUE(backup.RestoreStream(&source, &destination));
  }
  EXPECT_EQ(std::filesystem::file_size(path), 400u);
  std::filesystem::remove(path);
  // After each block and after the final zero length.
  const std::vector<ProgressCall> expected = {{"", 10}, {"", 40}, {"", 40}, {"", 100}};
  EXPECT_EQ(progress.calls, expected);
}

TEST(BackupEvents, PercentIsComputedIn64BitsAndClamped) {
  // 800 blocks of seven longest runs: 23 MB, past what a 32-bit product holds.
  auto archiveWithTotal = [](int32_t total) {
    TArchiveBytes bytes;
    bytes.Header(total).Record("big").Tag("ECS").Int32(800 * (4 + 3 + 28));
    for (int i = 0; i < 800; ++i) {
      bytes.Int32(3 + 28).Raw(Bytes{0x00, 0xFE, 0x00});
      for (int r = 0; r < 7; ++r) bytes.Raw(Bytes{0x00, 0x0F, 0xFF, 0x41});
    }
    return bytes.End().bytes();
  };
  const struct {
    int32_t total;
    int afterLast;
    int afterFirst;
  } cases[] = {
      {30'000'000, 76, 0},                 // 800 * 28777 * 100 / 3e7
      {0, 0, 0},                           // a zero total must not divide
      {-5, 0, 0},
      {1'000'000, 100, 2},                 // more done than the total: 100
  };
  for (const auto& c : cases) {
    TBackupFile backup;
    TProgressRecorder progress(backup);
    const RestoreOutcome outcome = RunRestore(backup, archiveWithTotal(c.total));
    EXPECT_TRUE(outcome.result);
    ASSERT_EQ(progress.calls.size(), 801u);
    EXPECT_EQ(progress.calls[0].percent, c.afterFirst) << c.total;
    EXPECT_EQ(progress.calls[799].percent, c.afterLast) << c.total;
    EXPECT_EQ(progress.calls[800], (ProgressCall{"", 100}));
    EXPECT_EQ(outcome.destination.size(), 800u * 28777u);
  }
}

TEST(BackupEvents, ProgressMayCancel) {
  TBackupFile backup;
  TProgressRecorder progress(backup);
  progress.stopAfter = 1;
  TArchiveBytes bytes;
  bytes.Header(300).Record("a");
  LzrwEntry(bytes, {100, 100, 100});
  const RestoreOutcome outcome = RunRestore(backup, bytes.End().bytes());
  EXPECT_FALSE(outcome.result);
  EXPECT_TRUE(outcome.reports.empty());
  EXPECT_EQ(outcome.destination.size(), 100u);
  EXPECT_EQ(progress.calls, (std::vector<ProgressCall>{{"", 33}, {"", 100}}));
}

TEST(BackupEvents, ErrorsGoToOnErrorOrElseToTheErrorDialog) {
  const Bytes archive = TArchiveBytes().Header().Record("x").Tag("EC7").End().End().bytes();
  TMemoryStream source;
  source.WriteBuffer(archive.data(), static_cast<int64_t>(archive.size()));
  TMemoryStream destination;

  TBackupFile backup;
  std::vector<std::string> dialogs;
  backup.Host.ShowErrorDialog = [&](const std::string& caption, const std::string& text) {
    dialogs.push_back(caption + "|" + text);
  };
  source.SetPosition(0);
  EXPECT_FALSE(backup.RestoreStream(&source, &destination));
  EXPECT_EQ(dialogs, std::vector<std::string>{"Error|Cannot read file"});
  EXPECT_EQ(backup.ErrorCode(), 1);

  std::vector<std::string> errors;
  backup.OnError = [&](TBackupFile* sender, int32_t code, const std::string& text) {
    EXPECT_EQ(sender, &backup);
    errors.push_back(std::to_string(code) + "|" + text);
  };
  source.SetPosition(0);
  EXPECT_FALSE(backup.RestoreStream(&source, &destination));
  EXPECT_EQ(errors, std::vector<std::string>{"1|Cannot read file"});
  EXPECT_EQ(dialogs.size(), 1u);

  const std::pair<int, const char*> table[] = {
      {1, "Cannot read file"},         {2, "Overwriting file failed"}, {3, "Cannot read archive"},
      {4, "Cannot write to archive"},  {5, "Invalid archive type"},    {6, "Compression error"},
      {7, "Cannot create temporary file to save the file IDs"},
  };
  errors.clear();
  for (const auto& [code, text] : table) backup.ReportError(code);
  ASSERT_EQ(errors.size(), std::size(table));
  for (size_t i = 0; i < errors.size(); ++i)
    EXPECT_EQ(errors[i], std::to_string(table[i].first) + "|" + table[i].second);
}

TEST(BackupEvents, PendingMessagesAreProcessedAfterEveryBlock) {
  TBackupFile backup;
  int turns = 0;
  backup.Host.ProcessMessages = [&] { ++turns; };
  TArchiveBytes bytes;
  bytes.Header().Record("a").Tag("EC2").StoredBlock(Pattern(10)).ZlibBlock(Deflate(Pattern(50))).End();
  bytes.Record("b");
  LzrwEntry(bytes, {10, 10, 10, 10});
  bytes.Record("FILE:LIST").Tag("EC2").StoredBlock(Pattern(10)).End();
  EXPECT_TRUE(RunRestore(backup, bytes.End().bytes()).result);
  EXPECT_EQ(turns, 3 + 4 + 2);
}

TEST(BackupProperties, KeepTheirDesignedBehaviour) {
  TBackupFile backup;
  EXPECT_EQ(backup.Version(), "3.00");
  // Setting the version is accepted but has no effect.
  backup.SetVersion("9.99");
  EXPECT_EQ(backup.Version(), "3.00");
  EXPECT_EQ(backup.BackupMode(), bmAll);
  EXPECT_FALSE(backup.SetArchiveFlag);
  // Choosing the incremental mode also switches SetArchiveFlag on, which was false under bmAll.
  backup.SetBackupMode(bmIncremental);
  EXPECT_TRUE(backup.SetArchiveFlag);
  EXPECT_EQ(backup.CompressionLevel, TCompressionLevel::clFastest);
  EXPECT_EQ(backup.RestoreMode, rmAll);
  EXPECT_EQ(backup.CurrentFileName(), "");
  // Pins the numeric values, so that inserting or reordering enumerators shows up here.
  EXPECT_EQ(static_cast<int>(TCompressionLevel::clMax), 3);
  EXPECT_EQ(static_cast<int>(rmExistingNewer), 4);
}
}  // namespace
