#include <gtest/gtest.h>

#include <stdexcept>

#include "app/about_glyph.h"
#include "tools/lib/icon_file.h"

namespace pellux {
namespace {

TEST(ProgramIcon, IsTheAboutButtonsGlobeOnATransparentSurround) {
  const std::vector<uint8_t> glyph = MakeAboutGlyph();
  const std::vector<uint32_t> icon = MakeGlobeIcon(kAboutGlyphSize);
  ASSERT_EQ(icon.size(), static_cast<size_t>(kAboutGlyphSize * kAboutGlyphSize));
  for (size_t i = 0; i < icon.size(); ++i) {
    const uint32_t rgb = static_cast<uint32_t>(glyph[i * 3] << 16 | glyph[i * 3 + 1] << 8 | glyph[i * 3 + 2]);
    if ((icon[i] >> 24) == 0) {
      EXPECT_EQ(rgb, 0xC0C0C0u) << "pixel " << i << " is the globe on the button but clear in the icon";
    } else {
      EXPECT_EQ(icon[i], 0xFF000000u | rgb) << "pixel " << i;
    }
  }
}

TEST(ProgramIcon, ScalesTheGlobeToEverySize) {
  for (int size : {16, 32, 48}) {
    const std::vector<uint32_t> icon = MakeGlobeIcon(size);
    ASSERT_EQ(icon.size(), static_cast<size_t>(size * size));
    size_t opaque = 0;
    for (uint32_t pixel : icon) {
      const uint32_t alpha = pixel >> 24;
      EXPECT_TRUE(alpha == 0 || alpha == 0xFF);
      opaque += alpha != 0;
    }
    // A disc of radius 17.5 in 40 fills about 60 % of the square.
    const double filled = static_cast<double>(opaque) / (size * size);
    EXPECT_NEAR(filled, 3.14159 * (17.5 / 40) * (17.5 / 40), 0.06) << size;
    EXPECT_EQ(icon[0] >> 24, 0u) << size;
    EXPECT_EQ(icon[static_cast<size_t>(size / 2) * size + size / 2] >> 24, 0xFFu) << size;
  }
}

uint32_t at32(const std::vector<uint8_t>& bytes, size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
         static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

TEST(ProgramIcon, IconFileHoldsColoursBottomRowFirstAndMasksTheClearPixels) {
  // 2 x 2: top row red (clear) and green, bottom row blue and white.
  const TIconImage picture{2, 2, {0x00FF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}};
  const std::vector<uint8_t> file = EncodeIconFile({picture, picture});
  ASSERT_EQ(file.size(), 6u + 2 * 16 + 2 * (40 + 16 + 8));
  EXPECT_EQ(file[4], 2);                      // pictures
  EXPECT_EQ(file[6], 2);                      // width
  EXPECT_EQ(at32(file, 6 + 8), 64u);          // bytes of the first picture
  EXPECT_EQ(at32(file, 6 + 12), 38u);         // where it starts
  EXPECT_EQ(at32(file, 6 + 16 + 12), 102u);   // the second follows
  const size_t image = 38;
  EXPECT_EQ(at32(file, image + 8), 4u);       // twice the height: colours and mask
  EXPECT_EQ(at32(file, image + 40), 0xFF0000FFu);       // bottom row first
  EXPECT_EQ(at32(file, image + 40 + 8), 0x00FF0000u);   // then the top row
  EXPECT_EQ(at32(file, image + 56), 0u);                // bottom mask row: both drawn
  EXPECT_EQ(file[image + 60], 0x80);                    // top row: the left pixel is clear
  EXPECT_THROW(EncodeIconFile({}), std::invalid_argument);
  EXPECT_THROW(EncodeIconFile({TIconImage{2, 2, {1, 2, 3}}}), std::invalid_argument);
  EXPECT_THROW(EncodeIconFile({TIconImage{300, 1, std::vector<uint32_t>(300)}}), std::invalid_argument);
}

}  // namespace
}  // namespace pellux
