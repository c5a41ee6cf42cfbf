#pragma once
// The 292-byte header that precedes hidden data, and its length prefix.
#include <array>
#include <cstdint>

#include "platform/core/errors.h"

namespace pellux {

class FishException : public EInvalidGraphic {
public:
  using EInvalidGraphic::EInvalidGraphic;
};

struct TFishHeader {
  static constexpr int kSize = 292;
  // The big-endian length prefix in front of the header.
  static constexpr uint16_t kLengthPrefix = kSize;
  static constexpr uint16_t kSignature = 0xFCCF;
  static constexpr uint16_t kSignature2 = 0xA88A;
  static constexpr uint8_t kDataPresent = 0x01;

  uint16_t Signature = 0;                // offset 0
  std::array<uint8_t, 2> Unused2{};      // offset 2
  uint16_t PackageKind = 0;              // offset 4: package layout 1 or 2
  std::array<uint8_t, 256> Text255{};    // offset 6: short string
  std::array<uint8_t, 6> Text5{};        // offset 262: short string
  int32_t DataLength = 0;                // offset 268
  uint16_t Signature2 = 0;               // offset 272
  uint8_t SampleBits = 0;                // offset 274: bits 4..7 bits per sample
  std::array<uint8_t, 13> Unused275{};   // offset 275
  uint8_t Flags = 0;                     // offset 288: bit 0 data present
  std::array<uint8_t, 3> Unused289{};    // offset 289

  // Integers little-endian; every byte of the layout is kept.
  static TFishHeader Decode(const uint8_t* bytes);
  void Encode(uint8_t* bytes) const;
  std::array<uint8_t, kSize> Bytes() const;

  bool HasSignatures() const { return Signature == kSignature && Signature2 == kSignature2; }
  // Bits per sample of the data: 1, 2 or 4; any other stored value reads as 1.
  int DataBitsPerSample() const;
};

}  // namespace pellux
