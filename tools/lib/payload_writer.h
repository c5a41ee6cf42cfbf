#pragma once
// Writes the payload container a viewer copy carries: the sections, the
// directory they are listed in and the 6-byte trailer.
#include <cstdint>
#include <string>
#include <vector>

namespace pellux {

struct TPayloadSectionData {
  uint8_t kind = 0;
  std::vector<uint8_t> data;
};

// The payload bytes as appended after `prefixSize` bytes of executable:
// count byte, sections, trailer (magic 0x3288, directory offset).
std::vector<uint8_t> BuildPayload(const std::vector<TPayloadSectionData>& sections, uint64_t prefixSize);

// Writes the viewer's bytes and the payload to `outPath`, an executable
// written through TOutputFile.
void WriteViewerCopy(const std::vector<uint8_t>& viewer, const std::string& outPath,
                     const std::vector<TPayloadSectionData>& sections);

std::vector<uint8_t> ReadWholeFile(const std::string& path);

}  // namespace pellux
