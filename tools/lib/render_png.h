#pragma once
// 24-bit RGB PNG files of 0x00RRGGBB pixels.
#include <cstdint>
#include <string>
#include <vector>

namespace pellux {

// The PNG file's bytes; written by the caller, so every write is checked.
std::vector<uint8_t> EncodeRgbPng(const uint32_t* pixels, int width, int height);

struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // 4 bytes a pixel, row-major
};
// Any PNG, converted to 8-bit RGBA; raises EReadError with the library's
// message when it cannot be read.
RgbaImage ReadPngAsRgba(const std::string& path);

}  // namespace pellux
