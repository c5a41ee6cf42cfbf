/*
 * Restores archives in memory and prints the sounds of a package, for the commands that look into
 * presentations. The component reports failure by a return value and a callback; here both become
 * one exception, so callers can restore and parse in a single expression.
 */
#include "tools/pack/media_archive.h"

#include <cstdio>
#include <stdexcept>

#include "archive/backup_file.h"
#include "platform/core/streams.h"

namespace pellux {

std::vector<uint8_t> RestoreArchiveBytes(const std::vector<uint8_t>& archive) {
  TMemoryStream source, restored;
  source.WriteBuffer(archive.data(), static_cast<int64_t>(archive.size()));
  source.SetPosition(0);
  TBackupFile backup;
  std::string report;
  // A later report replaces an earlier one, so the exception carries the last. It stays empty when
  // the component fails without reporting.
  backup.OnError = [&report](TBackupFile*, int32_t, const std::string& text) { report = text; };
  if (!backup.RestoreStream(&source, &restored))
    throw std::runtime_error("the archive does not restore: " + (report.empty() ? std::string("restore failed") : report));
  return restored.Bytes();
}

void PrintPackageItems(const std::vector<TPackageItem>& items, const char* indent) {
  int n = 1;
  for (const auto& item : items) {
    // Any kind other than 100 and 101 is shown as MP3.
    const char* kind = item.kind == 100 ? "MIDI" : item.kind == 101 ? "WAV" : "MP3";
    std::printf("%ssound %d: %s, %zu bytes, frames", indent, n++, kind, item.data.size());
    if (item.frames.empty()) std::printf(" (none)");
    for (size_t i = 0; i < item.frames.size(); ++i) std::printf("%s%u", i ? "," : " ", item.frames[i]);
    std::printf("%s\n", item.ignoredByViewer ? " (dropped by the viewer)" : "");
  }
}

}  // namespace pellux
