#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "archive/backup_file.h"
#include "tests/archive/archive_bytes.h"
#include "tests/archive/restore_helpers.h"

using namespace pellux;

namespace {
using Bytes = std::vector<uint8_t>;

Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes out(a);
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// A zlib stream with a preset dictionary: inflate asks for it.
Bytes DeflateWithDictionary(const Bytes& data) {
  // Zeroed allocator fields make zlib use its default allocation functions; deflateInit reads
  // them.
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  const Bytes dictionary(32, 'd');
  // The dictionary has to be set after deflateInit and before the first deflate call. The stream's
  // header then records that a dictionary is needed, and inflate stops there until it is given
  // one.
  deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size()));
  // With room for the worst case, a single deflate call with Z_FINISH completes the stream.
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// One archive and its full expected outcome. An empty reports list is itself a check: the restore
// must stay silent.
struct RestoreCase {
  const char* what;
  Bytes archive;
  bool result;
  Bytes destination;
  // Each report is the code, a space and the text, such as "1 Cannot read file".
  std::vector<std::string> reports;
};

// The initial bytes are in the destination before the restore. The whole destination is compared,
// so leftovers and partial output count as well.
void Check(const RestoreCase& c, const Bytes& initial = {}) {
  const RestoreOutcome outcome = RunRestore(c.archive, initial);
  EXPECT_EQ(outcome.result, c.result) << c.what;
  EXPECT_EQ(outcome.destination, c.destination) << c.what;
  EXPECT_EQ(outcome.reports, c.reports) << c.what;
}

const Bytes kTen = Pattern(10);
const Bytes kHundred = Pattern(100, 5);
// 16384 bytes is the most that one zlib block may unpack to, so this pattern sits exactly on the
// limit.
const Bytes kFull = Pattern(16384, 9);

TEST(BackupRestoreStream, RestoresWellFormedArchives) {
  const RestoreCase cases[] = {
      {"one stored block", TArchiveBytes().Header(10).Record("a.bin").Tag("EC2").StoredBlock(kTen).End().End().bytes(),
       true, kTen, {}},
      {"stored block then a zlib block of 16384",
       TArchiveBytes().Header().Record("a").Tag("EC2").StoredBlock(kHundred).ZlibBlock(Deflate(kFull)).End().End().bytes(),
       true, Concat(kHundred, kFull), {}},
      {"end record first", TArchiveBytes().Header().End().bytes(), true, {}, {}},
      {"file list skipped",
       TArchiveBytes().Header().Record("FILE:LIST").Tag("EC2").StoredBlock(Pattern(7, 3)).End()
           .Record("b").Tag("EC2").StoredBlock(kTen).End().End().bytes(),
       true, kTen, {}},
      {"negative name length passed over",
       TArchiveBytes().Header().Int32(-5).Int32(INT_MIN).Record("c").Tag("EC2").StoredBlock(kTen).End().End().bytes(),
       true, kTen, {}},
      {"title read and passed over",
       TArchiveBytes().Header(0, "Sounds of the show").Record("d").Tag("EC2").StoredBlock(kTen).End().End().bytes(),
       true, kTen, {}},
  };
  for (const auto& c : cases) Check(c);

  const Bytes ecs = TArchiveBytes().Header().Record("e").Tag("ECS").Int32(4 + 7).Int32(7)
                        .Raw(Bytes{0, 0x20, 0, 'a', 'b', 0x00, 0x20}).End().bytes();
  Check({"LZRW1KH entry", ecs, true, Bytes{'a', 'b', 'a', 'b', 'a'}, {}});
  const Bytes emptyEcs = TArchiveBytes().Header().Record("e").Tag("ECS").Int32(0).End().bytes();
  Check({"empty LZRW1KH entry", emptyEcs, true, {}, {}});
}

TEST(BackupRestoreStream, LaterEntriesOverwriteFromTheStartAndNothingIsTruncated) {
  const Bytes archive = TArchiveBytes().Header()
                            .Record("long").Tag("EC2").StoredBlock(kHundred).End()
                            .Record("short").Tag("EC2").StoredBlock(kTen).End().End().bytes();
  Bytes expected = kHundred;
  std::copy(kTen.begin(), kTen.end(), expected.begin());
  expected.resize(200, 0x77);
  Check({"second entry over the first", archive, true, expected, {}}, Bytes(200, 0x77));
}

TEST(BackupRestoreStream, ReportsFailuresOfRestoredEntries) {
  Bytes corrupt = Deflate(kFull);
  corrupt[corrupt.size() / 2] ^= 0xFF;
  Bytes cut = Deflate(kFull);
  cut.resize(cut.size() - 10);
  const Bytes tooLarge = Pattern(16385, 4);
  const auto ec2 = [] { return TArchiveBytes().Header().Record("x").Tag("EC2"); };

  const RestoreCase cases[] = {
      {"unknown method tag", TArchiveBytes().Header().Record("x").Tag("EC9").End().End().bytes(), false, {},
       {"1 Cannot read file"}},
      {"tag without its zero byte", TArchiveBytes().Header().Record("x").Tag("ECSX").End().End().bytes(), false, {},
       {"1 Cannot read file"}},
      {"block length -2^31", ec2().Int32(INT_MIN).Raw(Pattern(64)).bytes(), false, {}, {"1 Cannot read file"}},
      {"zlib block longer than 16384", ec2().Int32(16385).Raw(Pattern(16385)).End().End().bytes(), false, {},
       {"1 Cannot read file"}},
      {"block longer than the rest of the source", ec2().Int32(-1000).Raw(kTen).bytes(), false, {},
       {"1 Cannot read file"}},
      {"entry data cut off", ec2().StoredBlock(kTen).bytes(), false, kTen, {"1 Cannot read file"}},
      {"LZRW1KH block size over 32783",
       TArchiveBytes().Header().Record("x").Tag("ECS").Int32(40000).Int32(32784).Raw(Bytes(32784, 0x80)).End().bytes(),
       false, {}, {"1 Cannot read file"}},
      {"negative LZRW1KH block size",
       TArchiveBytes().Header().Record("x").Tag("ECS").Int32(40).Int32(-1).Raw(Bytes(40, 0)).End().bytes(), false, {},
       {"1 Cannot read file"}},
      {"zlib block inflating past 16384", ec2().ZlibBlock(Deflate(tooLarge)).End().End().bytes(), false,
       Bytes(tooLarge.begin(), tooLarge.begin() + 16384), {"6 Compression error"}},
      {"zlib block that asks for a dictionary", ec2().ZlibBlock(DeflateWithDictionary(kTen)).End().End().bytes(), false,
       {}, {"6 Compression error"}},
      {"zlib block that is not zlib", ec2().ZlibBlock(Pattern(20)).End().End().bytes(), false, {},
       {"6 Compression error"}},
  };
  for (const auto& c : cases) Check(c);

  // A corrupt or cut-off block keeps what it produced before failing; the
  // report comes once, after the loop, and no block after it is restored.
  const Bytes expected = Concat(kTen, kFull);
  for (const Bytes& block : {corrupt, cut}) {
    const RestoreOutcome outcome = RunRestore(
        ec2().StoredBlock(kTen).ZlibBlock(block).StoredBlock(kHundred).End().End().bytes());
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.reports, std::vector<std::string>{"6 Compression error"});
    ASSERT_GE(outcome.destination.size(), kTen.size());
    ASSERT_LE(outcome.destination.size(), expected.size());
    EXPECT_TRUE(std::equal(kTen.begin(), kTen.end(), outcome.destination.begin()));
    if (&block == &cut) {
      EXPECT_GT(outcome.destination.size(), kTen.size());
      EXPECT_TRUE(std::equal(outcome.destination.begin(), outcome.destination.end(), expected.begin()));
    }
  }
}

TEST(BackupRestoreStream, FailsSilentlyOutsideARestoredEntry) {
  const Bytes skippedBad = TArchiveBytes().Header().Record("FILE:LIST").Tag("EC2").Int32(INT_MIN).End().bytes();
  const RestoreCase cases[] = {
      {"empty source", {}, false, {}, {}},
      {"header cut off", TArchiveBytes().Int32(0).Int32(0).bytes(), false, {}, {}},
      {"title length 2^31-1", TArchiveBytes().Int32(INT_MAX).Raw("abc").bytes(), false, {}, {}},
      {"negative title length", TArchiveBytes().Int32(-4).Int32(0).Int32(0).End().bytes(), false, {}, {}},
      {"name length 2^31-1", TArchiveBytes().Header().Int32(INT_MAX).Raw("abcdef").bytes(), false, {}, {}},
      {"no end record", TArchiveBytes().Header().bytes(), false, {}, {}},
      {"file date cut off", TArchiveBytes().Header().Text("x").Raw("ab").bytes(), false, {}, {}},
      {"skipped entry with an unknown tag",
       TArchiveBytes().Header().Record("FILE:LIST").Tag("ABC").End().Record("x").Tag("EC2").End().End().bytes(), false,
       {}, {}},
      {"skipped entry with block length -2^31", skippedBad, false, {}, {}},
      {"skipped block past the end", TArchiveBytes().Header().Record("FILE:LIST").Tag("EC2").Int32(500).bytes(), false,
       {}, {}},
      {"skipped LZRW1KH block size over 32783",
       TArchiveBytes().Header().Record("FILE:LIST").Tag("ECS").Int32(40000).Int32(40000).Raw(Bytes(40000, 0)).End()
           .bytes(),
       false, {}, {}},
  };
  for (const auto& c : cases) Check(c);

  TBackupFile backup;
  TMemoryStream destination;
  EXPECT_FALSE(backup.RestoreStream(nullptr, &destination));
}

// Counts the bytes read through it.
class TCountingStream : public TMemoryStream {
public:
  int64_t Read(void* buffer, int64_t count) override {
    // Counts what the read returned, not what was asked for. Moving the position reads nothing and
    // so adds nothing.
    const int64_t n = TMemoryStream::Read(buffer, count);
    bytesRead += n;
    return n;
  }
  int64_t bytesRead = 0;
};

TEST(BackupRestoreStream, SkipsEntriesWithoutReadingTheirBlocks) {
  const Bytes garbage(3000, 0x5A);
  const Bytes archive = TArchiveBytes().Header()
                            .Record("FILE:LIST").Tag("EC2").ZlibBlock(garbage).StoredBlock(garbage).End()
                            .Record("FILE:LIST").Tag("ECS").Int32(4 + 3000 + 4 + 2).Int32(3000).Raw(garbage).Int32(2)
                            .Raw(Bytes{0x80, 1})
                            .Record("x").Tag("EC2").StoredBlock(kTen).End().End().bytes();
  TCountingStream source;
  source.WriteBuffer(archive.data(), static_cast<int64_t>(archive.size()));
  source.SetPosition(0);
  TMemoryStream destination;
  TBackupFile backup;
  EXPECT_TRUE(backup.RestoreStream(&source, &destination));
  EXPECT_EQ(destination.Bytes(), kTen);
  EXPECT_LT(source.bytesRead, static_cast<int64_t>(archive.size()) - 9000);
}

TEST(BackupRestoreStream, WithoutADestinationARestoredEntryCannotBeRead) {
  TBackupFile backup;
  std::vector<std::string> reports;
  backup.OnError = [&](TBackupFile*, int32_t code, const std::string& text) {
    reports.push_back(std::to_string(code) + " " + text);
  };
  const Bytes archive = TArchiveBytes().Header().Record("x").Tag("EC2").StoredBlock(kTen).End().End().bytes();
  TMemoryStream source;
  source.WriteBuffer(archive.data(), static_cast<int64_t>(archive.size()));
  source.SetPosition(0);
  EXPECT_FALSE(backup.RestoreStream(&source, nullptr));
  EXPECT_EQ(reports, std::vector<std::string>{"1 Cannot read file"});
}

TEST(BackupRestoreStream, ReadsFromTheSourcePosition) {
  const Bytes archive = TArchiveBytes().Header().Record("x").Tag("EC2").StoredBlock(kTen).End().End().bytes();
  TMemoryStream source;
  source.WriteBuffer("junk", 4);
  source.WriteBuffer(archive.data(), static_cast<int64_t>(archive.size()));
  source.SetPosition(4);
  TMemoryStream destination;
  TBackupFile backup;
  EXPECT_TRUE(backup.RestoreStream(&source, &destination));
  EXPECT_EQ(destination.Bytes(), kTen);
}

// Gives each test an empty current folder, named after the process and the test so that runs do
// not meet. The current folder belongs to the whole process, so these tests cannot share it with
// others running at the same time.
class InScratchFolder : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    folder_ = std::filesystem::temp_directory_path() /
              ("pellux-archive-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    // Leave the folder before removing it; otherwise later tests would start in a current folder
    // that no longer exists.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path previous_, folder_;
};

TEST_F(InScratchFolder, AVolumeChangeEndsAStreamRestoreWithoutAskingOrOpening) {
  // A file that the archive name ":STREAM" with the volume's extension would name.
  const Bytes volume = TArchiveBytes().Record("x").Tag("EC2").StoredBlock(kHundred).End().End().bytes();
  std::ofstream(":STREAM.002", std::ios::binary).write(reinterpret_cast<const char*>(volume.data()),
                                                       static_cast<std::streamsize>(volume.size()));

  TBackupFile backup;
  int needDisk = 0;
  int dialogs = 0;
  std::vector<int> progress;
  backup.OnNeedDisk = [&](TBackupFile*, uint16_t, bool&) { ++needDisk; };
  backup.Host.ShowErrorDialog = [&](const std::string&, const std::string&) { ++dialogs; };
  backup.OnProgress = [&](TBackupFile*, const std::string&, TPercentage percent, bool&) { progress.push_back(percent); };
  const Bytes archive = TArchiveBytes().Header().Record("x").Tag("EC2").StoredBlock(kTen).End()
                            .Text("NEXT:DISK002").End().bytes();
  TMemoryStream source;
  source.WriteBuffer(archive.data(), static_cast<int64_t>(archive.size()));
  source.SetPosition(0);
  TMemoryStream destination;
  backup.OnError = nullptr;
  EXPECT_FALSE(backup.RestoreStream(&source, &destination));
  EXPECT_EQ(destination.Bytes(), kTen);
  EXPECT_EQ(needDisk, 0);
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(progress, std::vector<int>{100});
  EXPECT_EQ(backup.ErrorCode(), 0);
}
}  // namespace
