#include "tools/lib/payload_writer.h"

#include <stdexcept>

#include "platform/core/streams.h"
#include "tools/lib/output_file.h"

namespace pellux {

namespace {
// Lowest byte first: 300 in 4 bytes is 2C 01 00 00.
void putLittleEndian(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> BuildPayload(const std::vector<TPayloadSectionData>& sections, uint64_t prefixSize) {
  // The count is stored in a single byte, and the offset checked next in four.
  if (sections.size() > 255) throw std::runtime_error("a payload holds at most 255 sections");
  if (prefixSize > 0xFFFFFFFFu) throw std::runtime_error("the viewer is too large for a 32-bit directory offset");
  std::vector<uint8_t> out;
  out.push_back(static_cast<uint8_t>(sections.size()));
  for (const auto& section : sections) {
    if (section.data.size() >= (1ull << 31))
      throw std::runtime_error("a section holds less than 2^31 bytes");
    out.push_back(section.kind);
    putLittleEndian(out, section.data.size(), 4);
    out.insert(out.end(), section.data.begin(), section.data.end());
  }
  // The magic 0x3288, low byte first like the other numbers.
  out.push_back(0x88);
  out.push_back(0x32);
  putLittleEndian(out, prefixSize, 4);
  return out;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  TMemoryStream stream;
  stream.LoadFromFile(path);
  return stream.Bytes();
}

void WriteViewerCopy(const std::vector<uint8_t>& viewer, const std::string& outPath,
                     const std::vector<TPayloadSectionData>& sections) {
  std::vector<uint8_t> payload = BuildPayload(sections, viewer.size());
  TOutputFile out(outPath, OutputRules{.standardOutput = false, .executable = true});
  out.Write(viewer);
  out.Write(payload);
  out.Commit();
}

}  // namespace pellux
