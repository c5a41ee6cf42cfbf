// The About dialog's text widths as pellux-pack measures them equal the
// widths the Linux viewer's toolkit gives the same texts in its label font.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>  // last: it brings the X headers' macros

#include <cstdlib>

#include "tools/lib/label_font.h"

using namespace pellux;

namespace {

TEST(LabelFont, WidthsAreTheToolkitsOwn) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display to ask the toolkit";
  fl_open_display();
  // The viewer's labels: FL_HELVETICA at 11 pixels, measured as one run.
  fl_font(FL_HELVETICA, 11);
  const auto font = OpenLabelFont(false);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(OpenLabelFont(true), nullptr);  // the Windows viewer's font is Windows's
  for (const char* text : {"https://pellux-viewer.example/demo", "J\u00fcrgen Gr\u00f6\u00df von und zu Hohenberg",
                           "Pellux demo", "WWWWWWWWiiiiiiii....,,,,", "\u20ac \u2013 \u201cx\u201d \u00c4\u00d6\u00dc \u00bd",
                           "\u65e5\u672c\u8a9e", "a", ""}) {
    int width = 0, height = 0;
    fl_measure(text, width, height, 0);
    EXPECT_EQ(font->Width(text), static_cast<int>(fl_width(text))) << text;
    if (*text) {
      EXPECT_EQ(font->Width(text), width) << text;
    }
  }
}

}  // namespace
