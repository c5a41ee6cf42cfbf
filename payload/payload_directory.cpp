/*
 * Finds the payload container from the end of the file backwards: the trailer gives the
 * directory's offset, and the sections are then walked forwards by their lengths. The status is
 * set to damaged before the walk and to present only after the last section, so an early return
 * keeps the sections accepted so far.
 */
#include "payload/payload_directory.h"

#include "platform/core/little_endian.h"

namespace pellux {

TPayloadDirectory ReadPayloadDirectory(TStream& file) {
  TPayloadDirectory result;
  const int64_t size = file.Size();
  if (size < kTrailerSize) return result;
  file.SetPosition(size - kTrailerSize);
  if (ReadLittleEndian(file, 2) != kPayloadMagic) return result;
  result.directoryOffset = ReadLittleEndian(file, 4);
  result.status = TPayloadStatus::psDamaged;

  const int64_t trailerStart = size - kTrailerSize;
  int64_t at = result.directoryOffset;
  if (at + 1 > trailerStart) return result;
  file.SetPosition(at);
  uint8_t count = 0;
  file.ReadBuffer(&count, 1);
  at += 1;
  for (int i = 0; i < count; ++i) {
    if (at + kSectionHeaderSize > trailerStart) return result;
    file.SetPosition(at);
    TPayloadSection section;
    file.ReadBuffer(&section.kind, 1);
    section.length = ReadLittleEndian(file, 4);
    section.dataOffset = at + kSectionHeaderSize;
    if (section.length > 0x7FFFFFFFu || section.dataOffset + section.length > trailerStart) return result;
    result.sections.push_back(section);
    // Data is skipped, not read: a section header at 51 with length 10 has its data at 56 and the
    // next header at 66.
    at = section.dataOffset + section.length;
  }
  result.status = TPayloadStatus::psPresent;
  return result;
}

}  // namespace pellux
