#include "tools/lib/payload_writer.h"

#include <filesystem>
#include <stdexcept>

#include "platform/core/errors.h"
#include "platform/core/streams.h"

namespace pellux {

namespace {
void putLittleEndian(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> BuildPayload(const std::vector<TPayloadSectionData>& sections, uint64_t prefixSize) {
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

void WriteViewerCopy(const std::string& viewerPath, const std::string& outPath,
                     const std::vector<TPayloadSectionData>& sections) {
  std::vector<uint8_t> image = ReadWholeFile(viewerPath);
  std::vector<uint8_t> payload = BuildPayload(sections, image.size());
  std::string temporary = outPath + ".partial";
  {
    TFileStream out(temporary, fmCreate);
    out.WriteBuffer(image.data(), static_cast<int64_t>(image.size()));
    out.WriteBuffer(payload.data(), static_cast<int64_t>(payload.size()));
  }
  namespace fs = std::filesystem;
  // Our strings are UTF-8 on every system.
  fs::path from(std::u8string(temporary.begin(), temporary.end())), to(std::u8string(outPath.begin(), outPath.end()));
  std::error_code error;
  fs::permissions(from,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  error);
  fs::rename(from, to, error);
  if (error) {
    fs::remove(from, error);
    throw EFCreateError(FormatText(SFCreateError, outPath));
  }
}

}  // namespace pellux
