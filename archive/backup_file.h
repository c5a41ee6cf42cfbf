#pragma once
// The archive component: restores archives of entries whose data is stored
// as LZRW1KH blocks ("ECS") or as zlib and stored blocks ("EC2").
#include <cstdint>
#include <functional>
#include <string>

#include "archive/archive_host.h"
#include "platform/core/streams.h"

namespace pellux {

enum TBackupMode { bmAll, bmIncremental };
// Scoped: the colour names clNone and clDefault live beside it.
enum class TCompressionLevel { clFastest, clNone, clDefault, clMax };
enum TRestoreMode { rmAll, rmNoOverwrite, rmNewer, rmExisting, rmExistingNewer };

// 0..100
using TPercentage = int;

class TBackupFile;

using TBackupProgressEvent =
    std::function<void(TBackupFile* Sender, const std::string& Filename, TPercentage Percent, bool& Continue)>;
using TNeedDiskEvent = std::function<void(TBackupFile* Sender, uint16_t DiskID, bool& Continue)>;
using TRestoreFileEvent = std::function<void(TBackupFile* Sender, std::string& Filename, int32_t FA, bool& DoRestore)>;
using TBackupErrorEvent = std::function<void(TBackupFile* Sender, const int32_t Error, const std::string& ErrString)>;

// The component's error vocabulary.
enum : int32_t {
  errCannotReadFile = 1,
  errOverwritingFailed = 2,
  errCannotReadArchive = 3,
  errCannotWriteArchive = 4,
  errInvalidArchiveType = 5,
  errCompression = 6,
  errCannotCreateTempFile = 7,
};
// The text of an error code; empty for a code outside the table.
std::string BackupErrorText(int32_t code);

// Buffer sizes of the two block kinds.
inline constexpr int kZlibBlockLimit = 16384;

class TBackupFile {
public:
  TBackupFile() = default;
  TBackupFile(const TBackupFile&) = delete;
  TBackupFile& operator=(const TBackupFile&) = delete;

  // Reads the archive from `source` (from its current position) and writes
  // each restored entry's data from the start of `destination`. True when
  // the run ended with no error and was not cancelled; false for a null
  // source. Nothing escapes: every failure is a false result.
  bool RestoreStream(TStream* source, TStream* destination);

  // Reports an error of the table to OnError, or in the error dialog.
  void ReportError(int32_t code);

  // Published properties.
  std::string Version() const { return "3.00"; }
  void SetVersion(const std::string&) {}
  TBackupMode BackupMode() const { return backupMode_; }
  void SetBackupMode(TBackupMode mode);

  std::string BackupTitle;
  TCompressionLevel CompressionLevel = TCompressionLevel::clFastest;
  TRestoreMode RestoreMode = rmAll;
  int32_t MaxSize = 0;
  bool SetArchiveFlag = false;
  bool RestoreFullPath = false;
  bool SaveFileID = false;

  TBackupProgressEvent OnProgress;
  TNeedDiskEvent OnNeedDisk;
  TRestoreFileEvent OnRestoreFile;
  TBackupErrorEvent OnError;

  // The error dialog and the message processing between blocks.
  TArchiveHost Host;

  const std::string& CurrentFileName() const { return currentFileName_; }
  // The name of the entry the restore read last, as the archive stores it;
  // empty before the first entry.
  const std::string& CurrentEntryName() const { return currentEntryName_; }
  int32_t ErrorCode() const { return errorCode_; }

private:
  bool Restore(TStream* destination);
  void RestoreRecords(TStream& source, TStream* destination);
  bool Decide(int32_t fileDate);
  void RestoreEntryData(TStream& source, TStream* destination, bool write);
  void RestoreLzrwData(TStream& source, TStream* destination, bool write);
  int64_t RestoreZlibBlock(const uint8_t* block, int32_t length, TStream& destination);
  void BlockDone(TStream* destination, int64_t count, bool anyDestination);
  TPercentage Percent() const;

  TBackupMode backupMode_ = bmAll;
  std::string currentFileName_;
  std::string currentEntryName_;
  int32_t totalSize_ = 0;
  // Kept in 64 bits so that archives of more than 2 GB cannot wrap it.
  int64_t bytesDone_ = 0;
  bool continueFlag_ = true;
  int32_t errorCode_ = 0;
  TStream* sourceStream_ = nullptr;
};

}  // namespace pellux
