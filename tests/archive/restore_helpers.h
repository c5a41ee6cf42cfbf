/*
 * Feeds an archive held in memory to a TBackupFile and gathers the return value, the destination
 * bytes and the reported errors; one overload takes a TBackupFile set up by the caller, the other
 * makes a default one.
 */
#pragma once
// Runs a stream restore of given archive bytes and collects what it did.
#include <string>
#include <vector>

#include "archive/backup_file.h"
#include "platform/core/streams.h"

namespace pellux {

struct RestoreOutcome {
  bool result = false;
  std::vector<uint8_t> destination;
  std::vector<std::string> reports;  // "code text"
};

inline RestoreOutcome RunRestore(TBackupFile& backup, const std::vector<uint8_t>& archive,
                                 const std::vector<uint8_t>& initialDestination = {}) {
  RestoreOutcome outcome;
  // Replaces any OnError the caller had set.
  backup.OnError = [&outcome](TBackupFile*, int32_t code, const std::string& text) {
    outcome.reports.push_back(std::to_string(code) + " " + text);
  };
  TMemoryStream source;
  source.WriteBuffer(archive.data(), static_cast<int64_t>(archive.size()));
  // Writing moved the position to the end; the restore has to read from the first byte.
  source.SetPosition(0);
  TMemoryStream destination;
  destination.WriteBuffer(initialDestination.data(), static_cast<int64_t>(initialDestination.size()));
  outcome.result = backup.RestoreStream(&source, &destination);
  outcome.destination = destination.Bytes();
  return outcome;
}

inline RestoreOutcome RunRestore(const std::vector<uint8_t>& archive,
                                 const std::vector<uint8_t>& initialDestination = {}) {
  TBackupFile backup;
  return RunRestore(backup, archive, initialDestination);
}

}  // namespace pellux
