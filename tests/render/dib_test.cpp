// The in-memory bitmap image the writer assembles, its errors, and the
// reader's pixel-format conversions.
#include <gtest/gtest.h>

#include "gif/gif_dib.h"
#include "gif/gif_unit.h"
#include "platform/core/errors.h"

using namespace pellux;

namespace {
// Checks the bitmap image that TDIBWriter assembles in memory and the format conversion done by
// TDIBReader. The writer tests ask for row addresses, store palette indices or B, G, R bytes
// there, and let Commit or the destructor load the result into the TBitmap, whose pixels are then
// read back. Header fields are picked out of the image with le32. The reader test goes the other
// way: the bitmap is painted first, and constructing the reader changes that same bitmap's pixel
// format.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened before its shift because a value of 0x80 or more, shifted by 24, does
  // not fit a signed int. The caller must make sure that at + 3 is inside the vector.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// Entries are given as red, green, blue, flags. The caller owns the handle and has to delete it.
HPALETTE twoColours() {
  PALETTEENTRY entries[2] = {{10, 20, 30, 0}, {200, 100, 50, 0}};
  return CreatePalette(entries, 2);
}
}  // namespace

TEST(DIBWriter, LaysOutASmallImageAsTheLoaderExpectsIt) {
  TBitmap bitmap;
  HPALETTE palette = twoColours();
  TDIBWriter writer(bitmap, pf8bit, 3, 2, palette);
  // Rows are padded to a multiple of 4 bytes, so 3 one-byte pixels take 4.
  EXPECT_EQ(writer.RowStride(), 4);
  uint8_t* top = writer.RowAddress(0);
  uint8_t* bottom = writer.RowAddress(1);
  EXPECT_EQ(top - bottom, 4);  // bottom-up rows: the top row lies at offset 4
  EXPECT_EQ(writer.PixelSize(), 8);
  // A 40-byte info header plus 256 colour entries of 4 bytes: 40 + 1024 = 1064. The table has its
  // full length although the palette holds two colours.
  EXPECT_EQ(writer.InfoSize(), 1064);
  // Index 5 lies past the two palette entries on purpose; the fourth byte of the row is padding.
  top[0] = 1, top[1] = 0, top[2] = 5;
  bottom[0] = 0, bottom[1] = 1, bottom[2] = 1;

  std::vector<uint8_t> image = writer.ImageBytes();
  // 14 bytes of file header + 1064 of info + 8 of pixels = 1086. The pixels therefore start at 14
  // + 1064 = 1078, the value expected at offset 10.
  ASSERT_EQ(image.size(), 1086u);
  EXPECT_EQ(image[0], 'B');
  EXPECT_EQ(image[1], 'M');
  EXPECT_EQ(le32(image, 2), 1086u);
  EXPECT_EQ(le32(image, 10), 1078u);
  EXPECT_EQ(le32(image, 14), 40u);
  EXPECT_EQ(le32(image, 18), 3u);
  EXPECT_EQ(le32(image, 22), 2u);
  EXPECT_EQ(image[28], 8);
  EXPECT_EQ(le32(image, 46), 256u);  // colours used
  EXPECT_EQ(le32(image, 50), 2u);    // important colours: the palette's entries
  EXPECT_EQ(image[54 + 0], 30);      // blue, green, red, 0
  EXPECT_EQ(image[54 + 2], 10);
  // The two real entries occupy bytes 54 to 61, so the check runs from 62 to the end of the table
  // at 1077.
  for (size_t i = 54 + 8; i < 54 + 1024; ++i) ASSERT_EQ(image[i], 0) << "entries past the palette are black";

  // Loads the image while the writer is still alive, so the bitmap can be inspected before the
  // scope ends.
  writer.Commit();
  ASSERT_EQ(bitmap.PixelFormat(), pf8bit);
  EXPECT_EQ(bitmap.GetWidth(), 3);
  EXPECT_EQ(bitmap.Canvas().Pixel(0, 0), MakeColor(200, 100, 50));
  EXPECT_EQ(bitmap.Canvas().Pixel(1, 0), MakeColor(10, 20, 30));
  EXPECT_EQ(bitmap.Canvas().Pixel(2, 0), clBlack) << "an index past the palette shows black";
  EXPECT_EQ(bitmap.Canvas().Pixel(1, 1), MakeColor(200, 100, 50));
  DeleteObject(palette);
}

TEST(DIBWriter, StridesAndTopDownRows) {
  TBitmap bitmap;
  TDIBWriter wide(bitmap, pf8bit, 17, 1, nullptr);
  EXPECT_EQ(wide.RowStride(), 20);
  // 3 pixels of 3 bytes make 9, padded to 12. With 24 bits there is no colour table, which leaves
  // InfoSize at the bare 40-byte header.
  TDIBWriter rgb(bitmap, pf24bit, 3, -2, nullptr);
  EXPECT_EQ(rgb.RowStride(), 12);
  EXPECT_EQ(rgb.RowAddress(1) - rgb.RowAddress(0), 12);  // negative height: top-down
  EXPECT_EQ(rgb.InfoSize(), 40);
}

TEST(DIBWriter, RefusesWhatItCannotWrite) {
  TBitmap bitmap;
  // Returns the message of the exception thrown, or an empty string if none was, so a constructor
  // that wrongly succeeds fails the comparison.
  auto message = [](auto&& make) {
    try {
      make();
    } catch (const Exception& e) {
      return e.Message();
    }
    return std::string();
  };
  EXPECT_EQ(message([&] { TDIBWriter w(bitmap, pf32bit, 2, 2, nullptr); }), "Unsupported PixelFormat");
  EXPECT_EQ(message([&] { TDIBWriter w(bitmap, pf8bit, 0, 2, nullptr); }), "Invalid image dimensions");
  EXPECT_EQ(message([&] { TDIBWriter w(bitmap, pf8bit, 2, 0, nullptr); }), "Invalid image dimensions");
  TDIBWriter writer(bitmap, pf8bit, 2, 2, nullptr);
  EXPECT_THROW(writer.RowAddress(2), EInvalidGraphicOperation);
  EXPECT_THROW(writer.RowAddress(-1), EInvalidGraphicOperation);
  try {
    // Each side passes the dimension check, but 65535 * 3 is padded to 196608 bytes a row, and
    // 65535 such rows exceed what 32 bits can count. The size must not wrap round to something
    // allocatable.
    TDIBWriter huge(bitmap, pf24bit, 65535, 65535, nullptr);
    huge.RowAddress(0);
    FAIL() << "a 12 GB image was accepted";
  } catch (const EOutOfMemory& e) {
    EXPECT_EQ(e.Message(), "Failed to allocate memory for GIF DIB");
  }
}

TEST(DIBWriter, DestructionLoadsTheRowsWritten) {
  TBitmap bitmap;
  {
    // The inner scope matters: the rows reach the bitmap when the writer is destroyed, with no
    // call to Commit.
    TDIBWriter writer(bitmap, pf24bit, 2, 1, nullptr);
    uint8_t* row = writer.RowAddress(0);
    row[0] = 1, row[1] = 2, row[2] = 3, row[3] = 4, row[4] = 5, row[5] = 6;  // B, G, R
  }
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
  EXPECT_EQ(bitmap.Canvas().Pixel(0, 0), MakeColor(3, 2, 1));
  EXPECT_EQ(bitmap.Canvas().Pixel(1, 0), MakeColor(6, 5, 4));
  TBitmap untouched;
  { TDIBWriter writer(untouched, pf8bit, 2, 2, nullptr); }
  EXPECT_TRUE(untouched.GetEmpty()) << "no row asked for, nothing loaded";
}

TEST(DIBReader, ConvertsBetweenFormatsKeepingColours) {
  struct Case {
    TPixelFormat from, to;
  };
  const Case cases[] = {{pf32bit, pf24bit}, {pf24bit, pf8bit}, {pf8bit, pf24bit}, {pf24bit, pf32bit},
                        {pf8bit, pf32bit},  {pf32bit, pf1bit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.from) << " -> " << int(c.to));
    TBitmap bitmap;
    bitmap.SetSize(3, 2);
    bitmap.SetPixelFormat(c.from);
    // Four distinct colours in row order: red lands at (2, 0) and blue at (2, 1). So few colours
    // fit an 8-bit palette, which is why exact equality can be asked for after that conversion.
    const TColor colours[] = {clBlack, clWhite, MakeColor(255, 0, 0), clWhite, clBlack, MakeColor(0, 0, 255)};
    for (int i = 0; i < 6; ++i) bitmap.Canvas().SetPixelColor(i % 3, i / 3, colours[i]);
    TDIBReader reader(bitmap, c.to);
    EXPECT_EQ(bitmap.PixelFormat(), c.to);
    EXPECT_NE(reader.RowAddress(1), nullptr);
    EXPECT_THROW(reader.RowAddress(2), EInvalidGraphicOperation);
    for (int i = 0; i < 6; ++i) {
      TColor expected = colours[i];
      // With two colours left, blue is expected to fall to black, being dark; red is skipped
      // below.
      if (c.to == pf1bit) expected = (expected == clBlack || expected == MakeColor(0, 0, 255)) ? clBlack : clWhite;
      if (c.to == pf1bit && colours[i] == MakeColor(255, 0, 0)) continue;  // nearest of two: either is fair
      EXPECT_EQ(bitmap.Canvas().Pixel(i % 3, i / 3), expected) << i;
    }
    if (c.to == pf24bit) {
      // Byte 3 * 2 + 2 = 8 is the third byte of pixel (2, 0), the red one.
      EXPECT_EQ(reader.RowAddress(0)[3 * 2 + 2], 255) << "row bytes are B, G, R";
    }
  }
}
