// A whole archive of outside bytes through the stream restore: it must end
// with a result, never crash, hang or touch memory outside its buffers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/backup_file.h"
#include "platform/core/streams.h"

using namespace pellux;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream source;
  source.WriteBuffer(data, static_cast<int64_t>(size));
  source.SetPosition(0);
  TMemoryStream destination;

  TBackupFile backup;
  backup.Host.ShowErrorDialog = [](const std::string&, const std::string&) {};
  backup.OnError = [](TBackupFile*, int32_t code, const std::string& text) {
    if (code < 1 || code > 7 || text.empty()) __builtin_trap();
  };
  backup.OnProgress = [](TBackupFile*, const std::string&, TPercentage percent, bool&) {
    if (percent < 0 || percent > 100) __builtin_trap();
  };
  backup.RestoreStream(&source, &destination);
  return 0;
}
