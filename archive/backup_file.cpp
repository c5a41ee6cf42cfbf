#include "archive/backup_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "archive/file_date.h"
#include "archive/lzrw1kh.h"
#include "platform/core/errors.h"
#include "platform/os/file_stream.h"

namespace pellux {

namespace {
// These two names mark special records: the file list is passed over and a volume change ends the
// restore.
constexpr const char* kFileListName = "FILE:LIST";
constexpr const char* kVolumeChangePrefix = "NEXT:DISK";
// Internal reasons for a false result; they never reach the user.
constexpr const char* SCannotReadArchive = "Cannot read archive";
constexpr const char* SInvalidArchiveType = "Invalid archive type";
constexpr const char* SCorruptBlock = "Corrupt archive block";
constexpr const char* SNoDestination = "No destination stream";

// A position past the end counts as nothing left, never as a negative number.
int64_t BytesLeft(TStream& stream) {
  const int64_t here = stream.Position();
  const int64_t end = stream.Size();
  return end > here ? end - here : 0;
}

// Putting the bytes together by hand gives the same value on any machine. Four bytes of FF give
// -1, so callers must expect negative lengths.
int32_t ReadInt32(TStream& stream) {
  uint8_t bytes[4];
  stream.ReadBuffer(bytes, 4);
  const uint32_t value = uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
                         (uint32_t{bytes[3]} << 24);
  return static_cast<int32_t>(value);
}

// Ends the inflate state on every way out of a block.
struct TInflateState {
  z_stream stream{};
  bool open = false;
  ~TInflateState() {
    if (open) inflateEnd(&stream);
  }
};
}  // namespace

std::string BackupErrorText(int32_t code) {
  switch (code) {
    case errCannotReadFile: return "Cannot read file";
    case errOverwritingFailed: return "Overwriting file failed";
    case errCannotReadArchive: return "Cannot read archive";
    case errCannotWriteArchive: return "Cannot write to archive";
    case errInvalidArchiveType: return "Invalid archive type";
    case errCompression: return "Compression error";
    case errCannotCreateTempFile: return "Cannot create temporary file to save the file IDs";
    default: return "";
  }
}

void TBackupFile::SetBackupMode(TBackupMode mode) {
  backupMode_ = mode;
  if (mode == bmIncremental) SetArchiveFlag = true;
}

// An OnError handler takes the place of the dialog; the two are not both used.
void TBackupFile::ReportError(int32_t code) {
  const std::string text = BackupErrorText(code);
  if (OnError) {
    OnError(this, code, text);
  } else if (Host.ShowErrorDialog) {
    Host.ShowErrorDialog("Error", text);
  }
}

bool TBackupFile::RestoreStream(TStream* source, TStream* destination) {
  if (source == nullptr) return false;
  // The stream is borrowed for this call alone. Restore uses the pointer without a check, so it
  // must be set first, and it is cleared on success and failure alike.
  sourceStream_ = source;
  bool result = false;
  try {
    // The archive name ":STREAM" of a stream restore: the source is the
    // caller's stream, never a file of that name.
    result = Restore(destination);
  } catch (...) {
    result = false;
  }
  sourceStream_ = nullptr;
  return result;
}

bool TBackupFile::Restore(TStream* destination) {
  TStream& source = *sourceStream_;
  errorCode_ = 0;
  continueFlag_ = true;
  try {
    const int32_t titleLength = ReadInt32(source);
    // Compared with what is left before anything is reserved for it.
    if (titleLength < 0 || titleLength > BytesLeft(source)) throw EReadError(SReadError);
    std::string title(static_cast<size_t>(titleLength), '\0');
    source.ReadBuffer(title.data(), titleLength);
    totalSize_ = ReadInt32(source);
    // The value is not kept; reading it moves the stream to the first record.
    ReadInt32(source);
  } catch (...) {
    throw Exception(SCannotReadArchive);
  }
  bytesDone_ = 0;

  RestoreRecords(source, destination);

  // Taken before the last progress call, so that call cannot alter it. A volume change gives false
  // without an error code, and so without a message.
  const bool result = errorCode_ == 0 && continueFlag_;
  if (OnProgress) OnProgress(this, "", 100, continueFlag_);
  if (errorCode_ != 0) ReportError(errorCode_);
  return result;
}

void TBackupFile::RestoreRecords(TStream& source, TStream* destination) {
  bool doRestore = true;
  while (continueFlag_) {
    const int32_t nameLength = ReadInt32(source);
    if (nameLength == 0) break;
    if (nameLength < 0) continue;
    if (nameLength > BytesLeft(source)) throw EReadError(SReadError);
    std::string name(static_cast<size_t>(nameLength), '\0');
    source.ReadBuffer(name.data(), nameLength);
    currentEntryName_ = name;

    if (name.rfind(kVolumeChangePrefix, 0) == 0) {
      // A stream has no further volumes: ":STREAM" with another extension
      // names no volume of this archive, so the restore ends here, unfinished.
      continueFlag_ = false;
      break;
    }

    const int32_t fileDate = ReadInt32(source);
    if (name == kFileListName) {
      doRestore = false;
    } else {
      doRestore = Decide(fileDate);
      if (OnRestoreFile) OnRestoreFile(this, currentFileName_, fileDate, doRestore);
    }

    if (doRestore) {
      try {
        if (destination == nullptr) throw Exception(SNoDestination);
        destination->SetPosition(0);
        RestoreEntryData(source, destination, true);
        destination->SetPosition(0);
      } catch (...) {
        errorCode_ = errCannotReadFile;
        continueFlag_ = false;
      }
    } else {
      RestoreEntryData(source, nullptr, false);
    }
  }
}

// The file's date is asked for only if the file exists. Equal dates do not count as older, so
// rmNewer and rmExistingNewer leave a file of the same date alone.
bool TBackupFile::Decide(int32_t fileDate) {
  const bool exists = FileExists(currentFileName_);
  const bool older = exists && FileAge(currentFileName_) < fileDate;
  switch (RestoreMode) {
    case rmAll: return true;
    case rmNoOverwrite: return !exists;
    case rmNewer: return !exists || older;
    case rmExisting: return exists;
    case rmExistingNewer: return exists && older;
  }
  return true;
}

// The destination may be null only when write is false.
void TBackupFile::RestoreEntryData(TStream& source, TStream* destination, bool write) {
  char tag[4];
  source.ReadBuffer(tag, 4);
  // Stops at a zero byte or after four characters, so a tag without a closing zero is not read
  // past its end.
  const std::string method(tag, strnlen(tag, sizeof tag));
  if (method == "ECS") {
    RestoreLzrwData(source, destination, write);
    return;
  }
  if (method != "EC2") throw Exception(SInvalidArchiveType);

  std::vector<uint8_t> block(write ? kZlibBlockLimit : 0);
  int32_t length = 0;
  do {
    length = ReadInt32(source);
    // Widened before the sign is turned, because the lowest 32-bit value has no positive
    // counterpart.
    const int64_t size = length < 0 ? -static_cast<int64_t>(length) : length;
    if (size > kZlibBlockLimit) throw Exception(SCorruptBlock);
    if (size > BytesLeft(source)) throw EReadError(SReadError);
    int64_t counted = 0;
    if (length != 0) {
      if (!write) {
        source.Seek(size, TSeekOrigin::soCurrent);
        counted = kZlibBlockLimit;
      } else {
        source.ReadBuffer(block.data(), size);
        // The sign tells how the block is held: 500 means 500 bytes to inflate, -500 means 500
        // bytes copied as they are, and 0 closes the entry.
        if (length > 0) {
          counted = RestoreZlibBlock(block.data(), length, *destination);
        } else {
          destination->WriteBuffer(block.data(), size);
          counted = size;
        }
      }
    }
    BlockDone(destination, counted, false);
  } while (length != 0 && continueFlag_);
}

int64_t TBackupFile::RestoreZlibBlock(const uint8_t* block, int32_t length, TStream& destination) {
  std::vector<uint8_t> output(kZlibBlockLimit);
  int64_t produced = 0;
  {
    TInflateState state;
    state.stream.next_in = const_cast<Bytef*>(block);
    state.stream.avail_in = static_cast<uInt>(length);
    state.stream.next_out = output.data();
    state.stream.avail_out = kZlibBlockLimit;
    if (inflateInit(&state.stream) < 0) {
      errorCode_ = errCompression;
      continueFlag_ = false;
    } else {
      state.open = true;
      // Only a stream that ends inside the block is whole: a cut-off block,
      // one that inflates past the buffer or asks for a dictionary fails.
      if (inflate(&state.stream, Z_NO_FLUSH) != Z_STREAM_END) {
        errorCode_ = errCompression;
        continueFlag_ = false;
      }
      produced = static_cast<int64_t>(state.stream.total_out);
    }
  }
  destination.WriteBuffer(output.data(), produced);
  return produced;
}

void TBackupFile::RestoreLzrwData(TStream& source, TStream* destination, bool write) {
  int64_t remaining = ReadInt32(source);
  std::vector<uint8_t> block(write ? kLzrwBlockLimit : 0);
  std::vector<uint8_t> output(write ? kLzrwBlockLimit : 0);
  while (remaining > 0 && continueFlag_) {
    const int32_t size = ReadInt32(source);
    if (size < 0 || size > kLzrwBlockLimit) throw Exception(SCorruptBlock);
    if (size > BytesLeft(source)) throw EReadError(SReadError);
    int64_t decoded = 0;
    if (write) {
      source.ReadBuffer(block.data(), size);
      decoded = Decompress(block.data(), output.data(), static_cast<uint16_t>(size));
      destination->WriteBuffer(output.data(), decoded);
    } else {
      // Nothing is decoded for a skipped entry, so nothing is counted.
      source.Seek(size, TSeekOrigin::soCurrent);
    }
    // The entry's length includes the 4-byte size before each block: with 208 and two blocks of
    // 100 bytes, 104 is left after the first and 0 after the second. The 4 also lets the loop move
    // on past an empty block.
    remaining -= static_cast<int64_t>(size) + 4;
    BlockDone(destination, decoded, true);
  }
}

// Pending messages get their turn after every block, counted or not. Unless anyDestination is set,
// only a file stream counts towards progress, so zlib entries restored into memory report none per
// block.
void TBackupFile::BlockDone(TStream* destination, int64_t count, bool anyDestination) {
  if (Host.ProcessMessages) Host.ProcessMessages();
  if (!anyDestination && dynamic_cast<TFileStream*>(destination) == nullptr) return;
  bytesDone_ += count;
  if (OnProgress) OnProgress(this, currentFileName_, Percent(), continueFlag_);
}

TPercentage TBackupFile::Percent() const {
  // Avoids dividing by zero when the header gives no usable total.
  if (totalSize_ <= 0) return 0;
  const int64_t percent = bytesDone_ * 100 / totalSize_;
  // With a total of 2000, 500 bytes done give 25, and 3000 would give 150 and are held at 100.
  return static_cast<TPercentage>(std::clamp<int64_t>(percent, 0, 100));
}

}  // namespace pellux
