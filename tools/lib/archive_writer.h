#pragma once
// Writes archives that the archive component restores: a header, one record
// per entry (name, packed file date, method tag, blocks) and an end record.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/streams.h"

namespace pellux {

enum class TArchiveMethod {
  ec2,  // zlib blocks, or stored blocks where zlib does not pay
  ecs,  // LZRW1KH blocks
};

struct TArchiveEntry {
  std::string name;
  int32_t fileDate = 0;  // packed file date
  std::vector<uint8_t> data;
};

struct TArchiveOptions {
  std::string title;
  TArchiveMethod method = TArchiveMethod::ec2;
  // Adds a "FILE:LIST" entry with the entry names, one per line, in front.
  bool fileList = false;
};

// Input bytes per "EC2" block: a block inflates to at most this many.
inline constexpr size_t kZlibInputBlockSize = 16384;

// Writes the whole archive at the stream's position. An archive is limited
// to entries and a total of less than 2 GB; larger ones raise Exception.
void WriteArchive(TStream& out, const std::vector<TArchiveEntry>& entries, const TArchiveOptions& options);

// The entry data alone (method tag and blocks), for tests and tools that
// assemble records themselves.
std::vector<uint8_t> EncodeEntryData(const std::vector<uint8_t>& data, TArchiveMethod method);

}  // namespace pellux
