#pragma once
// The payload container appended to a viewer copy: a 6-byte trailer at the
// very end (magic 0x3288, then the directory offset) and a directory of
// sections (count byte; per section kind byte, 32-bit length, data).
#include <cstdint>
#include <vector>

#include "platform/core/streams.h"

namespace pellux {

inline constexpr uint16_t kPayloadMagic = 0x3288;
inline constexpr int kTrailerSize = 6;
inline constexpr int kSectionHeaderSize = 5;

enum TSectionKind : uint8_t {
  skGif = 1,
  skMediaPackage = 2,
  skAuthor = 3,
  skHomePage = 4,
  // A General MIDI sound font (SoundFont 2) for the MIDI sounds, used before
  // any installed one. Written before every media section, since those open
  // their players at once. Older viewers pass over it as an unknown kind.
  skSoundFont = 5,
};

struct TPayloadSection {
  uint8_t kind = 0;
  int64_t dataOffset = 0;  // absolute file offset of the section's data
  uint32_t length = 0;
};

enum class TPayloadStatus {
  psPresent,  // trailer and directory check out
  psNoMagic,  // no trailer: a bare viewer
  psDamaged,  // trailer present, directory or a section reaches past the trailer
};

struct TPayloadDirectory {
  TPayloadStatus status = TPayloadStatus::psNoMagic;
  uint32_t directoryOffset = 0;
  std::vector<TPayloadSection> sections;
};

// Walks the directory with seeks only; nothing the file claims is allocated.
// Every section must end at or before the trailer.
TPayloadDirectory ReadPayloadDirectory(TStream& file);

}  // namespace pellux
