// The bitmap object, its image loader and the canvases drawn on.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/core/errors.h"
#include "platform/core/streams.h"
#include "platform/gdi/bitmap.h"

using namespace pellux;

namespace {
void put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A 3 x 2 image, as the frame builder writes it: `pixels` are rows top first.
std::vector<uint8_t> image(int bits, bool topDown, const std::vector<std::vector<uint8_t>>& rows,
                           int colorsUsed = 256, int tableEntries = 256) {
  const int w = 3, h = 2, stride = ((w * bits + 31) / 32) * 4;
  int info = 40 + (bits == 8 ? tableEntries * 4 : 0);
  std::vector<uint8_t> out{'B', 'M'};
  put(out, 14 + info + stride * h, 4);
  put(out, 0, 4);
  put(out, 14 + info, 4);
  put(out, 40, 4);
  put(out, w, 4);
  put(out, uint32_t(topDown ? -h : h), 4);
  put(out, 1, 2);
  put(out, bits, 2);
  for (int i = 0; i < 4; ++i) put(out, 0, 4);
  put(out, bits == 8 ? colorsUsed : 0, 4);
  put(out, bits == 8 ? 2 : 0, 4);
  for (int i = 0; bits == 8 && i < tableEntries; ++i)
    put(out, i == 0 ? 0x0000FF : i == 1 ? 0x00FF00 : i == 2 ? 0xFF0000 : 0, 4);  // blue, green, red
  for (int r = 0; r < h; ++r) {
    const auto& row = rows[size_t(topDown ? r : h - 1 - r)];
    out.insert(out.end(), row.begin(), row.end());
    out.resize(out.size() + size_t(stride) - row.size(), 0xEE);  // padding is never read
  }
  return out;
}

void load(TBitmap& bitmap, const std::vector<uint8_t>& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<long long>(bytes.size()));
  stream.SetPosition(0);
  bitmap.LoadFromStream(stream);
}
}  // namespace

TEST(BitmapImage, LoadsBothRowOrdersOf8And24Bits) {
  const std::vector<std::vector<uint8_t>> indices{{0, 1, 2}, {5, 2, 0}};
  const std::vector<std::vector<uint8_t>> colours{{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}};
  for (bool topDown : {false, true}) {
    TBitmap b;
    load(b, image(8, topDown, indices));
    ASSERT_EQ(b.GetWidth(), 3);
    ASSERT_EQ(b.GetHeight(), 2);
    EXPECT_EQ(b.PixelFormat(), pf8bit);
    EXPECT_EQ(b.ScanLine(0)[0], 0);
    EXPECT_EQ(b.ScanLine(1)[0], 5);
    // Colours come from the table; an index past the stored entries is black.
    EXPECT_EQ(b.Canvas().Pixel(0, 0), MakeColor(0, 0, 255));
    EXPECT_EQ(b.Canvas().Pixel(2, 0), MakeColor(255, 0, 0));
    EXPECT_EQ(b.Canvas().Pixel(0, 1), clBlack);
    ASSERT_NE(b.GetPalette(), nullptr);
    EXPECT_EQ(GetPaletteEntries(b.GetPalette(), 0, 0, nullptr), 256u);

    TBitmap c;
    load(c, image(24, topDown, colours));
    EXPECT_EQ(c.PixelFormat(), pf24bit);
    EXPECT_EQ(c.Canvas().Pixel(0, 0), MakeColor(3, 2, 1));
    EXPECT_EQ(c.Canvas().Pixel(0, 1), MakeColor(7, 8, 9));
    EXPECT_EQ(c.GetPalette(), nullptr);
  }
}

TEST(BitmapImage, RefusesBrokenImagesAndKeepsTheOldOne) {
  const std::vector<std::vector<uint8_t>> indices{{0, 1, 2}, {2, 1, 0}};
  std::vector<std::vector<uint8_t>> broken;
  broken.push_back({});                                          // nothing
  broken.push_back(image(8, false, indices));
  broken.back()[0] = 'X';                                        // signature
  broken.push_back(image(8, false, indices));
  broken.back().resize(broken.back().size() - 1);                // last row cut short
  broken.push_back(image(8, false, indices, 300));               // more colours than 8 bits hold
  broken.push_back(image(8, false, indices));
  broken.back()[30] = 1;                                         // compressed
  broken.push_back(image(8, false, indices));
  broken.back()[10] = 0xFF, broken.back()[13] = 0x7F;            // pixels far past the end
  broken.push_back(image(24, false, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}}));
  broken.back()[22] = 0, broken.back()[23] = 0;                  // height 0
  TBitmap b;
  load(b, image(8, false, indices));
  for (size_t i = 0; i < broken.size(); ++i) {
    EXPECT_THROW(load(b, broken[i]), EInvalidGraphic) << i;
    EXPECT_EQ(b.GetWidth(), 3) << i;
  }
}

TEST(Bitmap, StretchDrawOntoTheControlCanvasAndNotify) {
  int repaints = 0;
  auto canvas = MakeControlCanvas(MakeHeapPixelStore(4, 2), 4, 2, MakeColor(1, 2, 3), [&] { ++repaints; });
  EXPECT_TRUE(canvas->TakeChangedRect().IsEmpty());
  EXPECT_EQ(canvas->Pixels()[0], 0x010203u);  // 0x00RRGGBB words
  TBitmap b;
  load(b, image(8, false, {{0, 1, 2}, {2, 1, 0}}));
  int changes = 0;
  b.OnChange = [&](TGraphic*) { ++changes; };
  canvas->StretchDraw(Rect(1, 0, 4, 2), &b);
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(GetStretchBltMode(canvas->Handle()), smColorOnColor);
  EXPECT_EQ(canvas->Pixels()[0], 0x010203u);
  EXPECT_EQ(canvas->Pixels()[1], 0x0000FFu);  // blue
  EXPECT_EQ(canvas->Pixels()[3], 0xFF0000u);  // red
  EXPECT_EQ(canvas->TakeChangedRect(), Rect(1, 0, 4, 2));
  EXPECT_TRUE(canvas->TakeChangedRect().IsEmpty());  // taken
  EXPECT_EQ(GetCurrentPalette(canvas->Handle()), GetStockPalette());  // restored
  canvas->StretchDraw(Rect(0, 0, 4, 2), nullptr);
  EXPECT_EQ(repaints, 1);

  b.Canvas().Brush.Color = clWhite;
  b.Canvas().FillRect(Rect(-5, -5, 1, 1));  // matched to the table: white is not there
  EXPECT_EQ(changes, 1);
  canvas->CopyRect(Rect(0, 0, 1, 1), b.Canvas(), Rect(1, 1, 2, 2));
  EXPECT_EQ(canvas->Pixels()[0], 0x00FF00u);
  EXPECT_EQ(canvas->TakeChangedRect(), Rect(0, 0, 1, 1));
  // Changes gather into one rectangle, clipped to the canvas.
  canvas->SetPixelColor(2, 1, clBlack);
  canvas->Brush.Color = clBlack;
  canvas->FillRect(Rect(3, -4, 9, 1));
  EXPECT_EQ(canvas->TakeChangedRect(), Rect(2, 0, 4, 2));
  canvas->FillRect(Rect(5, 0, 9, 2));  // outside: nothing drawn
  EXPECT_TRUE(canvas->TakeChangedRect().IsEmpty());

  auto token = canvas->LivenessToken();
  EXPECT_FALSE(token.expired());
  DestroyControlCanvas(canvas);
  EXPECT_TRUE(token.expired());
}

TEST(Bitmap, GrowingFillsNewPixelsWhiteInEveryFormatAndLeavesRowPadding) {
  // 5 pixels wide: every format but 32 bits has padding at the row's end.
  PALETTEENTRY entries[3] = {{0, 0, 0, 0}, {250, 250, 240, 0}, {10, 20, 30, 0}};
  HPALETTE palette = CreatePalette(entries, 3);
  for (TPixelFormat format : {pf8bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(static_cast<int>(format));
    TBitmap b;
    b.SetPalette(palette);
    b.SetPixelFormat(format);
    b.SetSize(1, 1);
    b.Canvas().SetPixelColor(0, 0, MakeColor(10, 20, 30));
    b.SetSize(5, 4);
    const int bytesPerPixel = format == pf8bit ? 1 : format == pf24bit ? 3 : 4;
    for (int y = 0; y < 4; ++y) {
      const uint8_t* row = b.ScanLine(y);
      for (int x = 0; x < 5; ++x) {
        const TColor expected = x == 0 && y == 0 ? MakeColor(10, 20, 30)
                                : format == pf8bit ? MakeColor(250, 250, 240)  // the nearest entry
                                                   : clWhite;
        EXPECT_EQ(b.Canvas().Pixel(x, y), expected) << x << "," << y;
      }
      if (format == pf32bit) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(row[x * 4 + 3], 0) << "reserved byte at " << x;
      }
      for (int i = 5 * bytesPerPixel; i < (5 * bytesPerPixel + 3) / 4 * 4; ++i)
        EXPECT_EQ(row[i], 0) << "padding byte " << i << " of row " << y;
    }
  }
  DeleteObject(palette);
}

TEST(Bitmap, SizeFormatPaletteAndScanLines) {
  TBitmap b;
  EXPECT_TRUE(b.GetEmpty());
  b.SetHeight(2);
  b.SetWidth(3);
  b.Canvas().SetPixelColor(0, 0, MakeColor(10, 20, 30));
  b.SetSize(4, 3);  // keeps what stays inside, new pixels white
  EXPECT_EQ(b.Canvas().Pixel(0, 0), MakeColor(10, 20, 30));
  EXPECT_EQ(b.Canvas().Pixel(3, 2), clWhite);
  EXPECT_EQ(b.Canvas().ClipRect(), Rect(0, 0, 4, 3));
  EXPECT_THROW(b.ScanLine(3), EInvalidGraphicOperation);

  PALETTEENTRY entries[2] = {{10, 20, 30, 0}, {255, 255, 255, 0}};
  HPALETTE palette = CreatePalette(entries, 2);
  b.SetPalette(palette);
  DeleteObject(palette);  // the bitmap keeps its own copy
  ASSERT_NE(b.GetPalette(), nullptr);
  b.SetPixelFormat(pf8bit);  // the palette's entries become the table
  EXPECT_EQ(b.ScanLine(0)[0], 0);
  EXPECT_EQ(b.ScanLine(2)[3], 1);
  b.SetPixelFormat(pf1bit);
  EXPECT_EQ(b.Canvas().Pixel(3, 2), clWhite);
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(b.Canvas().Pixel(0, 0), clBlack);  // dark matched to black in one bit

  TBitmap copy;
  copy.Assign(b);
  EXPECT_EQ(copy.GetWidth(), 4);
  EXPECT_EQ(copy.Canvas().Pixel(3, 2), clWhite);
  TMemoryStream saved;
  copy.SaveToStream(saved);
  saved.SetPosition(0);
  TBitmap reloaded;
  reloaded.LoadFromStream(saved);
  EXPECT_EQ(reloaded.Canvas().Pixel(3, 2), clWhite);
  EXPECT_EQ(reloaded.PixelFormat(), pf24bit);
}
