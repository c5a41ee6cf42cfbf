#include "tools/pack/build_checks.h"

#include <cstring>
#include <stdexcept>

#include "tools/lib/media_package_writer.h"
#include "tools/pack/media_archive.h"

namespace pellux {

void CheckMediaArchive(const std::vector<uint8_t>& archive) {
  std::vector<uint8_t> package = RestoreArchiveBytes(archive);
  try {
    ParsePackage(package, 2);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("--media: the archive does not hold a layout-2 media package (") + e.what() +
                             "); a package section is always read as layout 2");
  }
}

void CheckSoundFont(const std::vector<uint8_t>& font) {
  if (font.size() < 12 || std::memcmp(font.data(), "RIFF", 4) != 0 || std::memcmp(font.data() + 8, "sfbk", 4) != 0)
    throw std::runtime_error("--soundfont: not a SoundFont 2 file (no RIFF \"sfbk\" header)");
}

}  // namespace pellux
