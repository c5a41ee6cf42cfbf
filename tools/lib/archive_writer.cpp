/*
 * Assembles a whole archive in memory and hands it to the stream in one write at the end, so an
 * exception raised while encoding leaves the stream untouched. WriteArchive puts down the title,
 * the total size and the entry count, then one record per entry through putRecord, which gets the
 * packed data from EncodeEntryData. The method picks one of two block layouts, each announced by
 * its own tag. Numbers pass through PutInt32, which also enforces the size limit.
 */
#include "tools/lib/archive_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/core/errors.h"
#include "tools/lib/archive_lzrw1kh_compressor.h"

namespace pellux {

namespace {
constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();

// Writes low byte first. Negative values are allowed because stored zlib blocks use them as their
// length.
void PutInt32(std::vector<uint8_t>& out, int64_t value) {
  if (value < std::numeric_limits<int32_t>::min() || value > kLimit) throw Exception("Archive too large");
  const auto bits = static_cast<uint32_t>(static_cast<int32_t>(value));
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

void PutText(std::vector<uint8_t>& out, const std::string& text) {
  PutInt32(out, static_cast<int64_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

void PutTag(std::vector<uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 3);
  out.push_back(0);
}

// The sign of each length tells the block's kind: positive for zlib data, negative for stored
// bytes, zero for the end. 20000 bytes make blocks of 16384 and 3616 input bytes, and empty data
// gives only the closing zero.
void EncodeZlibBlocks(std::vector<uint8_t>& out, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> packed(compressBound(kZlibInputBlockSize));
  for (size_t pos = 0; pos < data.size(); pos += kZlibInputBlockSize) {
    const size_t size = std::min(kZlibInputBlockSize, data.size() - pos);
    // compress2 takes the room available here and replaces it with the packed length, so it is set
    // again for each block.
    uLongf packedSize = static_cast<uLongf>(packed.size());
    const int rc = compress2(packed.data(), &packedSize, data.data() + pos, static_cast<uLong>(size), Z_BEST_COMPRESSION);
    if (rc != Z_OK) throw Exception("Compression error");
    if (packedSize < size) {
      PutInt32(out, static_cast<int64_t>(packedSize));
      out.insert(out.end(), packed.data(), packed.data() + packedSize);
    } else {
      PutInt32(out, -static_cast<int64_t>(size));
      out.insert(out.end(), data.data() + pos, data.data() + pos + size);
    }
  }
  PutInt32(out, 0);
}

// The total length of all blocks, including their 4-byte lengths, comes first, so the blocks are
// gathered in a vector of their own. There is no end mark; empty data is a total of zero.
void EncodeLzrwBlocks(std::vector<uint8_t>& out, const std::vector<uint8_t>& data) {
  TLzrw1KHCompressor compressor;
  std::vector<uint8_t> blocks;
  for (size_t pos = 0; pos < data.size(); pos += kLzrwInputBlockSize) {
    const size_t size = std::min(kLzrwInputBlockSize, data.size() - pos);
    const std::vector<uint8_t> block = compressor.CompressBlock(data.data() + pos, size);
    PutInt32(blocks, static_cast<int64_t>(block.size()));
    blocks.insert(blocks.end(), block.begin(), block.end());
  }
  PutInt32(out, static_cast<int64_t>(blocks.size()));
  out.insert(out.end(), blocks.begin(), blocks.end());
}
}  // namespace

std::vector<uint8_t> EncodeEntryData(const std::vector<uint8_t>& data, TArchiveMethod method) {
  std::vector<uint8_t> out;
  if (method == TArchiveMethod::ecs) {
    PutTag(out, "ECS");
    EncodeLzrwBlocks(out, data);
  } else {
    PutTag(out, "EC2");
    EncodeZlibBlocks(out, data);
  }
  return out;
}

void WriteArchive(TStream& out, const std::vector<TArchiveEntry>& entries, const TArchiveOptions& options) {
  // The total and the count cover the caller's entries only, not the added list. A total over the
  // limit throws in PutInt32 before any entry is packed.
  int64_t totalSize = 0;
  for (const TArchiveEntry& entry : entries) totalSize += static_cast<int64_t>(entry.data.size());

  std::vector<uint8_t> bytes;
  PutText(bytes, options.title);
  PutInt32(bytes, totalSize);
  PutInt32(bytes, static_cast<int64_t>(entries.size()));

  auto putRecord = [&](const std::string& name, int32_t fileDate, const std::vector<uint8_t>& data) {
    // An empty name would be written as a zero length, the same four bytes that end the archive.
    if (name.empty()) throw Exception("An archive entry needs a name");
    PutText(bytes, name);
    PutInt32(bytes, fileDate);
    const std::vector<uint8_t> encoded = EncodeEntryData(data, options.method);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    // Checked after each record, so an oversized archive stops before the next entry is packed.
    if (static_cast<int64_t>(bytes.size()) > kLimit) throw Exception("Archive too large");
  };

  if (options.fileList) {
    std::string list;
    for (const TArchiveEntry& entry : entries) list += entry.name + "\r\n";
    putRecord("FILE:LIST", 0, std::vector<uint8_t>(list.begin(), list.end()));
  }
  for (const TArchiveEntry& entry : entries) putRecord(entry.name, entry.fileDate, entry.data);
  PutInt32(bytes, 0);
  out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

}  // namespace pellux
