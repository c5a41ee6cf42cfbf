#include <gtest/gtest.h>

#include "app/about_glyph.h"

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

}  // namespace
}  // namespace pellux
