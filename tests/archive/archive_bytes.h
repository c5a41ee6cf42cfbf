#pragma once
// Builds archive bytes by hand, field by field, for tests that need exact
// (and wrong) layouts.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pellux {

class TArchiveBytes {
public:
  TArchiveBytes& Int32(int64_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(bits >> shift));
    return *this;
  }
  TArchiveBytes& Raw(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  TArchiveBytes& Raw(const std::vector<uint8_t>& data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
  }
  // Length and text.
  TArchiveBytes& Text(const std::string& text) { return Int32(static_cast<int64_t>(text.size())).Raw(text); }
  TArchiveBytes& Header(int32_t totalSize = 0, const std::string& title = "") {
    return Text(title).Int32(totalSize).Int32(0);
  }
  // Name, file date; the entry data follows.
  TArchiveBytes& Record(const std::string& name, int32_t fileDate = 0) { return Text(name).Int32(fileDate); }
  // The 4-byte method tag: shorter tags are padded with zero bytes.
  TArchiveBytes& Tag(const std::string& tag) { return Raw(tag + std::string(4 - tag.size(), '\0')); }
  TArchiveBytes& StoredBlock(const std::vector<uint8_t>& data) {
    return Int32(-static_cast<int64_t>(data.size())).Raw(data);
  }
  TArchiveBytes& ZlibBlock(const std::vector<uint8_t>& packed) {
    return Int32(static_cast<int64_t>(packed.size())).Raw(packed);
  }
  TArchiveBytes& End() { return Int32(0); }

  const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
  std::vector<uint8_t> bytes_;
};

inline std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> packed(size);
  compress2(packed.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION);
  packed.resize(size);
  return packed;
}

inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed = 1) {
  std::vector<uint8_t> data(size);
  // The i >> 5 term shifts the sequence by one every 32 bytes, so it does not simply repeat after
  // 256.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>((i * 7 + seed + (i >> 5)) & 0xFF);
  return data;
}

}  // namespace pellux
