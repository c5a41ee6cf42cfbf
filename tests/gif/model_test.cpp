// The GIF data model: colour tables, frames, ownership, unit routines.
#include <gtest/gtest.h>

#include "gif/gif_extension_blocks.h"
#include "gif/gif_image.h"
#include "gif/gif_strings.h"
#include "gif_test_support.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/raster.h"

using namespace pellux;

namespace {

// Returns the message of the Exception the callable throws, or an empty string when nothing is
// thrown. An Exception with an empty message would therefore look like success, and an exception
// of an unrelated type passes straight through and fails the test.
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

TEST(GifUnitRoutines, BitsForColors) {
  // The result is the smallest b for which 2^b is at least n, with two special cases: no colours
  // need 0 bits, and a single colour still needs 1. For example 128 fits in 7 bits while 129 needs
  // 8.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1},   {2, 1},  {3, 2},   {4, 2},  {5, 3},
                                       {16, 4}, {17, 5}, {128, 7}, {129, 8}, {256, 8}};
  for (auto [n, bits] : cases) EXPECT_EQ(BitsForColors(n), bits) << n;
}

TEST(GifUnitRoutines, AlignedRowBytes) {
  // The arguments are pixels, bits per pixel and alignment in bits; the result is in bytes. Nine
  // 1-bit pixels take 9 bits, which round up to 16 and give 2 bytes, while 17 pixels round up to
  // 32 and give 4. 5 x 24 = 120 is already a multiple of 8, so it stays at 15.
  EXPECT_EQ(AlignedRowBytes(3, 8, 32), 4);
  EXPECT_EQ(AlignedRowBytes(4, 8, 32), 4);
  EXPECT_EQ(AlignedRowBytes(9, 1, 16), 2);
  EXPECT_EQ(AlignedRowBytes(17, 1, 16), 4);
  EXPECT_EQ(AlignedRowBytes(5, 24, 8), 15);
}

TEST(GifUnitRoutines, ReadExactAndReadByte) {
  TMemoryStream stream;
  const uint8_t two[2] = {7, 9};
  stream.Write(two, 2);
  stream.SetPosition(0);
  uint8_t buffer[3];
  EXPECT_EQ(ErrorOf([&] { ReadExact(stream, buffer, 3); }), "Premature end of data");
  EXPECT_THROW(RaiseGIFError("x"), EInvalidGraphic);
  // The position is set again so that the next checks do not depend on where the failed ReadExact
  // left the stream.
  stream.SetPosition(1);
  EXPECT_EQ(ReadByte(stream), 9);
  // ReadByte does not throw at the end of the stream, so a caller cannot tell this 0 from a stored
  // zero byte; ReadExact is the routine that reports missing data.
  EXPECT_EQ(ReadByte(stream), 0);  // nothing left
}

TEST(GifUnitRoutines, ColorCubePalette) {
  HPALETTE palette = CreateColorCubePalette();
  PALETTEENTRY entries[256];
  ASSERT_EQ(GetPaletteEntries(palette, 0, 256, entries), 216u);
  // The cube has six levels per channel, 51 apart, and 6 x 6 x 6 = 216 entries. An entry's index
  // is red x 36 + green x 6 + blue, so levels 1, 2 and 5 give index 53 and the colour 51, 102,
  // 255.
  const PALETTEENTRY e = entries[1 * 36 + 2 * 6 + 5];
  EXPECT_EQ(e.peRed, 51);
  EXPECT_EQ(e.peGreen, 102);
  EXPECT_EQ(e.peBlue, 255);
  EXPECT_EQ(e.peFlags, 0);
  DeleteObject(palette);
}

class ColorTableTest : public ::testing::Test {
protected:
  TGIFImage image;
  // The table under test is the picture's own global table, which is why its warnings and changes
  // can be observed through the image.
  TGIFColorMap& Table() { return image.Header().GlobalColorTable; }
};

TEST_F(ColorTableTest, ReserveRoundsCapacity) {
  // Up to 16 entries the capacity is 16; the larger sizes land on multiples of 32. 200 shows the
  // difference, as it gives 224 and not 208, the next multiple of 16.
  const std::pair<int, int> cases[] = {{16, 16}, {17, 32}, {1, 16}, {200, 224}, {250, 256}, {256, 256}};
  for (auto [n, capacity] : cases) {
    // Each size must start from an empty table, because the 32 entries reserved for 17 could
    // otherwise still be there when 1 is tried.
    Table().Clear();
    Table().Reserve(n);
    EXPECT_EQ(Table().Capacity(), capacity) << n;
  }
  Table().Clear();
  // Clear gives up the storage as well as the count, so pointers taken from Entries before it must
  // not be used afterwards.
  EXPECT_EQ(Table().Entries(), nullptr);
}

TEST_F(ColorTableTest, AddColorUpTo256ThenOverflow) {
  // These 32 distinct colours are checked again at the end, to show that growing the table keeps
  // the earlier entries in place.
  for (int i = 0; i < 32; ++i) Table().AddColor(MakeColor(static_cast<uint8_t>(i), 1, 2));
  while (Table().Count() < 255) Table().AddColor(clWhite);
  EXPECT_EQ(Table().AddColor(clWhite), 255);
  // The table already holds indexes 0 to 255, so a 257th colour throws and the count stays at 256.
  EXPECT_EQ(ErrorOf([&] { Table().AddColor(clWhite); }), "Color table overflow");
  EXPECT_EQ(Table().Count(), 256);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(Table().ColorAt(i), MakeColor(static_cast<uint8_t>(i), 1, 2));
  EXPECT_EQ(Table().ColorAt(255), clWhite);
}

TEST_F(ColorTableTest, IndexOfColorDirectionFollowsSortFlag) {
  // 0x123456 is stored twice, at indexes 2 and 5, so the index found reveals the direction of the
  // search: from the end while SortFlag is clear, from the start while it is set.
  for (TColor c : {0x10, 0x20, 0x123456, 0x30, 0x40, 0x123456}) Table().AddColor(c);
  EXPECT_EQ(Table().IndexOfColor(0x123456), 5);
  Table().SortFlag = true;
  EXPECT_EQ(Table().IndexOfColor(0x123456), 2);
  EXPECT_EQ(Table().IndexOfColor(0x999999), -1);
  // A colour that is already present returns its index and changes nothing, so SortFlag survives.
  // A new colour is appended at index 6, and that clears the flag.
  EXPECT_EQ(Table().AddUniqueColor(0x20), 1);
  EXPECT_TRUE(Table().SortFlag);
  EXPECT_EQ(Table().AddUniqueColor(0x777777), 6);
  EXPECT_FALSE(Table().SortFlag);
}

TEST_F(ColorTableTest, ColorAtOutsideWarnsAndFallsBackOrFails) {
  std::vector<std::string> warnings;
  image.OnGIFWarning = [&](TGIFObject* sender, int, const std::string& m) {
    EXPECT_EQ(sender, &Table());
    warnings.push_back(m);
  };
  // An empty table has no entry to fall back on, so ColorAt warns first and then throws. With at
  // least one entry it warns and returns entry 0, for indexes too high and negative alike.
  EXPECT_EQ(ErrorOf([&] { Table().ColorAt(0); }), "Color table is empty");
  Table().AddColor(0x0000FF);
  Table().AddColor(0x00FF00);
  EXPECT_EQ(Table().ColorAt(7), 0x0000FF);
  EXPECT_EQ(Table().ColorAt(-1), 0x0000FF);
  // One warning comes from the call on the empty table and two from the fallbacks.
  EXPECT_EQ(warnings, Strings(3, "Invalid color index"));
}

TEST_F(ColorTableTest, DeleteColorMovesLaterEntriesDown) {
  for (TColor c : {1, 2, 3}) Table().AddColor(c);
  Table().SortFlag = true;
  Table().DeleteColor(0);
  EXPECT_EQ(Table().Count(), 2);
  EXPECT_EQ(Table().ColorAt(0), 2);
  EXPECT_EQ(Table().ColorAt(1), 3);
  EXPECT_FALSE(Table().SortFlag);
  // Two entries remain after the first deletion, so index 2 is just past the end. Unlike ColorAt,
  // DeleteColor has no fallback: it throws and leaves the table as it was.
  EXPECT_EQ(ErrorOf([&] { Table().DeleteColor(2); }), "Invalid color index");
  EXPECT_EQ(Table().Count(), 2);
}

TEST_F(ColorTableTest, ShortStreamLeavesTableEmptyButReserved) {
  TMemoryStream stream;
  // Two colours need 6 bytes, so the read fails one byte short. The count must stay 0, or
  // half-read entries would pass for colours, although room for 16 has already been reserved.
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  stream.Write(bytes, 5);
  stream.SetPosition(0);
  EXPECT_EQ(ErrorOf([&] { Table().LoadFromStream(stream, 2); }), "Premature end of data");
  EXPECT_EQ(Table().Count(), 0);
  EXPECT_EQ(Table().Capacity(), 16);
}

TEST_F(ColorTableTest, PaletteRoundTrip) {
  // An empty table yields a null handle instead of a palette without entries.
  EXPECT_EQ(Table().CreatePaletteHandle(), nullptr);
  Table().AddColor(MakeColor(1, 2, 3));
  Table().AddColor(MakeColor(250, 251, 252));
  HPALETTE palette = Table().CreatePaletteHandle();
  PALETTEENTRY entries[2];
  ASSERT_EQ(GetPaletteEntries(palette, 0, 2, entries), 2u);
  EXPECT_EQ(entries[1].peRed, 250);
  EXPECT_EQ(entries[1].peFlags, pcNoCollapse);

  TGIFSubImage frame(&image);
  frame.LocalColorTable().LoadFromPalette(palette);
  EXPECT_EQ(frame.LocalColorTable().Count(), 2);
  EXPECT_EQ(frame.LocalColorTable().ColorAt(1), MakeColor(250, 251, 252));
  // The frame's table was filled from this palette, but the handle still belongs to the test,
  // which has to delete it.
  DeleteObject(palette);

  const uint8_t quads[8] = {30, 20, 10, 0, 3, 2, 1, 0};  // blue, green, red, reserved
  frame.LocalColorTable().LoadFromColorQuads(quads, 2);
  EXPECT_EQ(frame.LocalColorTable().ColorAt(0), MakeColor(10, 20, 30));
  // Each load replaces the earlier contents, so loading zero colours empties the table.
  frame.LocalColorTable().LoadFromColorQuads(quads, 0);
  EXPECT_EQ(frame.LocalColorTable().Count(), 0);
}

TEST_F(ColorTableTest, LoadsTheColourTableOfTheDibSectionInAContext) {
  const RGBQUAD two[2] = {{30, 20, 10, 0}, {252, 251, 250, 0}};
  struct Case {
    const char* name;
    HBITMAP bitmap;  // null: the context's own first bitmap
    int count;
  };
  uint8_t* bits = nullptr;
  const Case cases[] = {
      {"1-bit DIB section", CreateDIBSection(4, 4, 1, two, 2, &bits), 2},
      {"8-bit DIB section: the rest of its table is black", CreateDIBSection(4, 4, 8, two, 2, &bits), 256},
      {"32-bit DIB section: no table", CreateDIBSection(4, 4, 32, nullptr, 0, &bits), 0},
      {"a plain bitmap: no DIB section", CreateBitmap(4, 4, 1, 1, nullptr), 0},
      {"the context's own bitmap", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ displaced = c.bitmap ? SelectObject(dc, c.bitmap) : nullptr;
    Table().Clear();
    Table().AddColor(MakeColor(9, 9, 9));
    image.SetPalette(Table().CreatePaletteHandle());
    Table().LoadFromDIBSection(dc);
    EXPECT_EQ(Table().Count(), c.count);
    if (c.count >= 2) {
      EXPECT_EQ(Table().ColorAt(0), MakeColor(10, 20, 30));
      EXPECT_EQ(Table().ColorAt(1), MakeColor(250, 251, 252));
      EXPECT_EQ(Table().ColorAt(c.count - 1), c.count > 2 ? MakeColor(0, 0, 0) : MakeColor(250, 251, 252));
    }
    // The picture's palette follows the table, also when it came out empty.
    EXPECT_EQ(GetPaletteEntries(image.GetPalette(), 0, 0, nullptr), unsigned(std::max(c.count, 0)));
    if (displaced) SelectObject(dc, displaced);
    DeleteDC(dc);
    if (c.bitmap) DeleteObject(c.bitmap);
  }
}

TEST_F(ColorTableTest, ChangingTheGlobalTableDropsThePicturePalette) {
  Table().AddColor(1);
  image.SetPalette(Table().CreatePaletteHandle());
  Table().AddColor(2);
  // The cached one-entry palette is gone; the picture's palette now has both.
  EXPECT_EQ(GetPaletteEntries(image.GetPalette(), 0, 0, nullptr), 2u);
}

class FrameTest : public ::testing::Test {
protected:
  TGIFImage image;
  // The list takes ownership of the frame; the returned reference is valid until the frame is
  // deleted, by the list or directly.
  TGIFSubImage& AddFrame() {
    auto frame = std::make_unique<TGIFSubImage>(&image);
    TGIFSubImage* raw = frame.get();
    image.Frames().Add(std::move(frame));
    return *raw;
  }
};

TEST_F(FrameTest, NewFrameDefaults) {
  TGIFSubImage& f = AddFrame();
  EXPECT_EQ(f.ImageDescriptor.ImageSeparator, 0x2C);
  EXPECT_EQ(f.PixelData(), nullptr);
  EXPECT_TRUE(f.MaskPending);
  EXPECT_FALSE(f.TransparentFlag);
  EXPECT_EQ(f.ControlExtension, nullptr);
  EXPECT_TRUE(f.IsEmpty());
}

TEST_F(FrameTest, ZeroWidthFrameHasNoPixels) {
  image.SetWidth(10);
  image.SetHeight(10);
  TGIFSubImage& f = AddFrame();
  // The arguments are left, top, height, width, with height before width. This frame is 5 high and
  // 0 wide, and one zero side is enough to leave it without pixels.
  f.SetFrameBounds(0, 0, 5, 0);
  EXPECT_EQ(f.PixelData(), nullptr);
  EXPECT_EQ(f.PixelDataSize(), 0);
  EXPECT_TRUE(f.IsEmpty());
  EXPECT_EQ(ErrorOf([&] { f.EnsurePixels(); }), "Image is empty");
  EXPECT_EQ(ErrorOf([&] { f.RowPointer(0); }), "Image is empty");
}

TEST_F(FrameTest, RowPointerAndPixelAt) {
  image.SetWidth(3);
  image.SetHeight(2);
  TGIFSubImage& f = AddFrame();
  f.SetFrameBounds(0, 0, 2, 3);
  ASSERT_EQ(f.PixelDataSize(), 6);
  // Rows are stored from the top without padding, so row 1 starts at offset 3 and the pixel at x
  // 1, y 1 is byte 1 x 3 + 1 = 4.
  EXPECT_EQ(f.RowPointer(1), f.PixelData() + 3);
  f.PixelData()[4] = 9;
  EXPECT_EQ(f.PixelAt(1, 1), 9);
  // Each pair lies one step outside a different edge. x = 3 in row 0 would still fall inside the
  // 6-byte buffer, on the first pixel of row 1, so the coordinates have to be checked separately
  // and not just the offset.
  for (auto [x, y] : {std::pair{3, 0}, {-1, 0}, {0, 2}, {0, -1}})
    EXPECT_EQ(ErrorOf([&] { f.PixelAt(x, y); }), "Invalid pixel coordinates") << x << "," << y;
  EXPECT_FALSE(f.IsEmpty());
}

TEST_F(FrameTest, ChangingOnlyTheWidthReallocatesZeroed) {
  image.SetWidth(100);
  image.SetHeight(100);
  TGIFSubImage& f = AddFrame();
  f.SetFrameBounds(0, 0, 4, 4);
  f.PixelData()[0] = 5;
  f.SetWidth(6);
  ASSERT_EQ(f.PixelDataSize(), 24);
  // A size change gives a fresh zeroed buffer and does not carry old pixels over, so the 5 is
  // gone.
  EXPECT_EQ(f.PixelData()[0], 0);
  f.SetHeight(2);
  EXPECT_EQ(f.PixelDataSize(), 12);
}

TEST_F(FrameTest, BoundsBeyondTheScreenGrowItWithWarnings) {
  Strings warnings;
  image.OnGIFWarning = [&](TGIFObject*, int, const std::string& m) { warnings.push_back(m); };
  TGIFSubImage& f = AddFrame();
  f.SetFrameBounds(2, 3, 10, 20);  // empty screen: grows silently
  EXPECT_EQ(image.GetWidth(), 22);
  EXPECT_EQ(image.GetHeight(), 13);
  EXPECT_TRUE(warnings.empty());
  // The right edge moves to 5 + 20 = 25, past the width of 22, so the screen grows and both
  // warnings are raised. The bottom edge at 10 still fits.
  f.SetFrameBounds(5, 0, 10, 20);
  EXPECT_EQ(image.GetWidth(), 25);
  EXPECT_EQ(warnings, (Strings{"Image width too small for contained frames", "Image exceeds Logical Screen size"}));
  EXPECT_EQ(f.BoundsRect(), Rect(5, 0, 25, 10));
  // The setters refuse to cut into a frame: 24 is below its right edge at 25, and 9 is below its
  // bottom edge at 10.
  EXPECT_EQ(ErrorOf([&] { image.SetWidth(24); }), "Image width too small for contained frames");
  EXPECT_EQ(ErrorOf([&] { image.SetHeight(9); }), "Image height too small for contained frames");
}

TEST_F(FrameTest, EffectiveColorTable) {
  TGIFSubImage& f = AddFrame();
  EXPECT_EQ(&f.EffectiveColorTable(), &f.LocalColorTable());  // both empty
  image.Header().GlobalColorTable.AddColor(1);
  // A local table with entries wins, then a global table with entries.
  EXPECT_EQ(&f.EffectiveColorTable(), &image.Header().GlobalColorTable);
  f.LocalColorTable().AddColor(2);
  EXPECT_EQ(&f.EffectiveColorTable(), &f.LocalColorTable());
}

TEST_F(FrameTest, FreeingFramesAndExtensionsDirectlyUnlinksThem) {
  TGIFSubImage& a = AddFrame();
  TGIFSubImage& b = AddFrame();
  // The destructor takes the frame out of its list, so the list does not delete it a second time.
  // The reference a is dead from here on.
  delete &a;  // directly, not through the list
  ASSERT_EQ(image.Frames().Count(), 1);
  EXPECT_EQ(image.Frames().SubImages(0), &b);
  EXPECT_THROW(image.Frames().SubImages(1), EListError);

  auto gce = std::make_unique<TGIFGraphicControlExtension>(b);
  TGIFGraphicControlExtension* control = gce.get();
  b.Extensions().Add(std::move(gce));
  EXPECT_EQ(b.ControlExtension, control);
  control->SetHasTransparency(true);
  EXPECT_TRUE(b.TransparentFlag);
  auto second = std::make_unique<TGIFGraphicControlExtension>(b);
  b.Extensions().Add(std::move(second));
  EXPECT_EQ(b.ControlExtension, control);  // the first one stays
  delete control;
  EXPECT_EQ(b.Extensions().Count(), 1);
  // The second control extension is still in the list but is not promoted, so a frame can hold one
  // while ControlExtension is null. The transparency set through the deleted extension goes with
  // it.
  EXPECT_EQ(b.ControlExtension, nullptr);
  EXPECT_FALSE(b.TransparentFlag);
}

TEST_F(FrameTest, PictureBitDepthAndResolution) {
  EXPECT_EQ(image.BitDepth(), 0);
  for (int i = 0; i < 32; ++i) image.Header().GlobalColorTable.AddColor(i);
  EXPECT_EQ(image.BitDepth(), 5);
  TGIFSubImage& f = AddFrame();
  for (int i = 0; i < 200; ++i) f.LocalColorTable().AddColor(i);
  EXPECT_EQ(f.BitDepth(), 8);
  // The picture is as deep as its deepest table: 32 global colours need 5 bits, but the frame's
  // 200 local colours need 8.
  EXPECT_EQ(image.BitDepth(), 8);
  EXPECT_EQ(image.ColorResolution(), 7);
  image.Header().UpdateScreenFlags();
  EXPECT_EQ(image.Header().ScreenDescriptor.ScreenFlags, 0x80 | 0x70 | 7);
}

TEST_F(FrameTest, HugeFramesFailWithOutOfMemory) {
  TGIFSubImage& f = AddFrame();
  // Writing the descriptor fields directly avoids the setters, which would also enlarge the
  // screen. 65535 x 65535 is more than a signed 32-bit integer can hold, so the size must not be
  // computed in one.
  f.ImageDescriptor.ImageWidth = 65535;
  f.ImageDescriptor.ImageHeight = 65535;
  EXPECT_THROW(f.AllocatePixels(), EOutOfMemory);
  EXPECT_EQ(f.PixelData(), nullptr);

  // The budget covers the frames of the picture together: the first takes 900 bytes, so another
  // 110 would exceed 1000. They fit once the first frame frees its pixels.
  image.PixelBudget = 1000;
  f.ImageDescriptor.ImageWidth = 30;
  f.ImageDescriptor.ImageHeight = 30;
  f.AllocatePixels();
  TGIFSubImage& g = AddFrame();
  g.ImageDescriptor.ImageWidth = 11;
  g.ImageDescriptor.ImageHeight = 10;
  EXPECT_THROW(g.AllocatePixels(), EOutOfMemory);
  f.FreePixels();
  g.AllocatePixels();
  EXPECT_EQ(image.PixelBytesInUse(), 110);
}

}  // namespace
