/*
 * Converts a TFishHeader to and from its 292-byte layout. Decode and Encode use the same fixed
 * offsets, so a change to one must be mirrored in the other for a header to come back unchanged.
 * Neither checks length or content: the caller supplies kSize bytes and tests HasSignatures
 * itself.
 */
#include "hidden/fish_header.h"

#include <algorithm>

namespace pellux {

namespace {
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
template <size_t N>
void CopyIn(std::array<uint8_t, N>& field, const uint8_t* bytes) {
  std::copy(bytes, bytes + N, field.begin());
}
template <size_t N>
void CopyOut(const std::array<uint8_t, N>& field, uint8_t* bytes) {
  std::copy(field.begin(), field.end(), bytes);
}
}  // namespace

TFishHeader TFishHeader::Decode(const uint8_t* b) {
  TFishHeader h;
  h.Signature = Le16(b);
  CopyIn(h.Unused2, b + 2);
  h.PackageKind = Le16(b + 4);
  CopyIn(h.Text255, b + 6);
  CopyIn(h.Text5, b + 262);
  // Each byte is widened to unsigned before the shift, since a byte of 0x80 or more moved up by 24
  // does not fit in an int.
  const uint32_t length = static_cast<uint32_t>(b[268]) | static_cast<uint32_t>(b[269]) << 8 |
                          static_cast<uint32_t>(b[270]) << 16 | static_cast<uint32_t>(b[271]) << 24;
  h.DataLength = static_cast<int32_t>(length);
  h.Signature2 = Le16(b + 272);
  h.SampleBits = b[274];
  CopyIn(h.Unused275, b + 275);
  h.Flags = b[288];
  CopyIn(h.Unused289, b + 289);
  return h;
}

void TFishHeader::Encode(uint8_t* b) const {
  PutLe16(b, Signature);
  CopyOut(Unused2, b + 2);
  PutLe16(b + 4, PackageKind);
  CopyOut(Text255, b + 6);
  CopyOut(Text5, b + 262);
  const auto length = static_cast<uint32_t>(DataLength);
  for (int i = 0; i < 4; ++i) b[268 + i] = static_cast<uint8_t>(length >> (8 * i));
  PutLe16(b + 272, Signature2);
  b[274] = SampleBits;
  CopyOut(Unused275, b + 275);
  b[288] = Flags;
  CopyOut(Unused289, b + 289);
}

std::array<uint8_t, TFishHeader::kSize> TFishHeader::Bytes() const {
  std::array<uint8_t, kSize> bytes{};
  Encode(bytes.data());
  return bytes;
}

int TFishHeader::DataBitsPerSample() const {
  // The width sits in the high four bits: 0x20 gives 2, while 0x30 gives 3 and falls back to 1.
  const int bits = SampleBits >> 4;
  return bits == 1 || bits == 2 || bits == 4 ? bits : 1;
}

}  // namespace pellux
