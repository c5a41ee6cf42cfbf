#include "tools/lib/icon_file.h"

#include <stdexcept>

namespace pellux {

namespace {
void put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

size_t maskRowBytes(int width) { return static_cast<size_t>((width + 31) / 32) * 4; }

// One picture as the icon file stores it: a bitmap header of twice the
// height (colours, then the mask), rows bottom first.
std::vector<uint8_t> iconImage(const TIconImage& picture) {
  const int w = picture.Width, h = picture.Height;
  const size_t maskRow = maskRowBytes(w);
  const size_t colourBytes = static_cast<size_t>(w) * h * 4, maskBytes = maskRow * h;
  std::vector<uint8_t> out;
  out.reserve(40 + colourBytes + maskBytes);
  put32(out, 40);
  put32(out, static_cast<uint32_t>(w));
  put32(out, static_cast<uint32_t>(2 * h));
  put16(out, 1);   // planes
  put16(out, 32);  // bits per pixel
  put32(out, 0);   // uncompressed
  put32(out, static_cast<uint32_t>(colourBytes + maskBytes));
  for (int i = 0; i < 4; ++i) put32(out, 0);  // resolution, colours used and important
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) put32(out, picture.Argb[static_cast<size_t>(y) * w + x]);  // B, G, R, A in memory
  for (int y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskRow, 0);
    for (int x = 0; x < w; ++x)
      if ((picture.Argb[static_cast<size_t>(y) * w + x] >> 24) == 0)
        row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));  // drawn through
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}
}  // namespace

std::vector<uint8_t> EncodeIconFile(const std::vector<TIconImage>& pictures) {
  if (pictures.empty() || pictures.size() > 0xFFFF)
    throw std::invalid_argument("an icon file holds 1 to 65535 pictures");
  std::vector<std::vector<uint8_t>> images;
  for (const TIconImage& picture : pictures) {
    if (picture.Width < 1 || picture.Width > 256 || picture.Height < 1 || picture.Height > 256 ||
        picture.Argb.size() != static_cast<size_t>(picture.Width) * picture.Height)
      throw std::invalid_argument("an icon picture is 1 to 256 pixels a side, with a pixel for each");
    images.push_back(iconImage(picture));
  }
  std::vector<uint8_t> out;
  put16(out, 0);
  put16(out, 1);  // icon
  put16(out, static_cast<uint32_t>(pictures.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    out.push_back(static_cast<uint8_t>(pictures[i].Width & 0xFF));  // 256 is stored as 0
    out.push_back(static_cast<uint8_t>(pictures[i].Height & 0xFF));
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(out, 1);
    put16(out, 32);
    put32(out, static_cast<uint32_t>(images[i].size()));
    put32(out, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace pellux
