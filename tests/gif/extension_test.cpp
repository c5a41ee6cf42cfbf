// Extension blocks: class choice through the registries, every class's
// reader and accessors, and the written form read back.
#include <gtest/gtest.h>

#include "gif/gif_extension_blocks.h"
#include "gif_test_support.h"
#include "tools/lib/gif_writer.h"

using namespace pellux;

namespace {

using gif_writer::TGifBuilder;

// Reads a GIF of a screen, the given extension bytes and one 1x1 frame.
struct TExtensionFixture {
  explicit TExtensionFixture(const Bytes& extensionBytes, bool withFrame = true, bool trailer = true) {
    TGifBuilder b;
    b.Header().Screen(1, 1).Bytes(extensionBytes);
    if (withFrame) b.Frame(0, 0, 1, 1, {0}, 2);
    if (trailer) b.Trailer();
    error = picture.Load(b.Data());
  }
  TGIFExtension* Extension(int i = 0) { return picture.Frame(0).Extensions().ExtensionItems(i); }
  template <class T>
  T* As(int i = 0) {
    return dynamic_cast<T*>(Extension(i));
  }
  TRecordingPicture picture;
  std::string error;
};

Bytes AppBlock(std::string_view id, const std::vector<Bytes>& subBlocks) {
  TGifBuilder b;
  std::vector<std::vector<uint8_t>> blocks(subBlocks.begin(), subBlocks.end());
  b.Application(id, blocks);
  return b.Data();
}

TEST(GifExtensions, GraphicControlFields) {
  TGifBuilder b;
  b.GraphicControl(0x09, 10, 3);
  TExtensionFixture f(b.Data());
  ASSERT_EQ(f.error, "");
  auto* gce = f.As<TGIFGraphicControlExtension>();
  ASSERT_NE(gce, nullptr);
  EXPECT_EQ(gce->Disposal(), dpRestoreBackground);
  EXPECT_FALSE(gce->UserInput());
  EXPECT_TRUE(gce->HasTransparency());
  EXPECT_EQ(gce->Delay(), 10);
  EXPECT_EQ(gce->TransparentIndex(), 3);
  EXPECT_EQ(gce->RequiredVersion(), 2);
  EXPECT_EQ(f.picture.Frame(0).ControlExtension, gce);

  gce->SetDisposal(7);
  EXPECT_EQ(gce->ControlBlock.ControlFlags, 0x1D);
  gce->SetUserInput(true);
  EXPECT_TRUE(gce->UserInput());
  gce->SetHasTransparency(false);
  EXPECT_FALSE(f.picture.Frame(0).TransparentFlag);
  // The picture has no colour table: any index is taken.
  gce->SetTransparentIndex(200);
  EXPECT_EQ(gce->TransparentIndex(), 200);
  f.picture.image.Header().GlobalColorTable.AddColor(0);
  f.picture.image.Header().GlobalColorTable.AddColor(1);
  gce->SetTransparentIndex(2);
  EXPECT_EQ(gce->TransparentIndex(), 0);
  EXPECT_EQ(f.picture.Messages(), Strings{"Invalid color index"});
}

TEST(GifExtensions, ShortGraphicControlBlockIsAWarning) {
  TExtensionFixture f({0x21, 0xF9, 4, 0x01, 5}, false, false);
  ASSERT_EQ(f.error, "");
  EXPECT_EQ(f.picture.Messages(), Strings{"Premature end of data"});
  auto* gce = f.As<TGIFGraphicControlExtension>();
  ASSERT_NE(gce, nullptr);
  EXPECT_EQ(gce->ControlBlock.ControlFlags, 0x01);
  EXPECT_EQ(gce->Delay(), 5);
  EXPECT_FALSE(f.picture.Frame(0).TransparentFlag);  // stopped before the flag is taken
}

TEST(GifExtensions, LoopingBlocks) {
  struct Case {
    std::string_view id;
    std::vector<Bytes> subBlocks;
    uint16_t loops;
    uint32_t buffering;
  };
  const Case cases[] = {
      {"NETSCAPE2.0", {{1, 0, 0}}, 0, 0},
      {"NETSCAPE2.0", {{1, 5, 0}}, 5, 0},
      {"NETSCAPE2.0", {{1, 5, 0}, {2, 0, 0x10, 0, 0}}, 5, 4096},
      {"ANIMEXTS1.0", {{1, 3, 1}}, 259, 0},
      {"NETSCAPE2.0", {{1, 5, 0}, {1, 6, 0}}, 6, 0},    // a later count wins
      {"NETSCAPE2.0", {{4, 1, 1, 1}, {1, 2, 0}}, 2, 0},  // other ids are skipped
  };
  for (const Case& c : cases) {
    TExtensionFixture f(AppBlock(c.id, c.subBlocks));
    ASSERT_EQ(f.error, "") << c.id;
    auto* loop = f.As<TGIFAppExtNSLoop>();
    ASSERT_NE(loop, nullptr) << c.id;
    EXPECT_EQ(loop->LoopCount, c.loops);
    EXPECT_EQ(loop->BufferingSize, c.buffering);
    EXPECT_EQ(std::string(loop->ApplicationId.begin(), loop->ApplicationId.end()), c.id);
  }
}

TEST(GifExtensions, LoopingBlockErrorsAndTruncation) {
  EXPECT_EQ(TExtensionFixture(AppBlock("NETSCAPE2.0", {{1, 5}})).error, "Invalid GIF data");
  EXPECT_EQ(TExtensionFixture(AppBlock("NETSCAPE2.0", {{2, 0, 0, 0}})).error, "Invalid GIF data");
  // Truncated after the sub-block length: the missing bytes read as 0.
  TGifBuilder b;
  b.Header().Screen(1, 1).Byte(0x21).Byte(0xFF).Byte(11);
  for (char ch : std::string_view("NETSCAPE2.0")) b.Byte(static_cast<uint8_t>(ch));
  b.Byte(3);
  TRecordingPicture p;
  ASSERT_EQ(p.Load(b.Data()), "");
  ASSERT_EQ(p.image.Frames().Count(), 1);
  auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(p.Frame(0).Extensions().ExtensionItems(0));
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->LoopCount, 0);
}

TEST(GifExtensions, OtherApplicationBlocks) {
  {
    TExtensionFixture f(AppBlock("XMP DataXMP", {{1, 2, 3}, {4}}));
    ASSERT_EQ(f.error, "");
    auto* app = f.As<TGIFUnknownAppExtension>();
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(app->Blocks.size(), 2u);
    EXPECT_EQ(app->Blocks[0]->Data, (Bytes{1, 2, 3}));
    EXPECT_EQ(app->Blocks[1]->Size(), 1);
  }
  {
    // Block size 10: the identifier is 10 bytes and a zero.
    TExtensionFixture f(AppBlock("ABCDEFGHIJ", {{7, 7}}));
    ASSERT_EQ(f.error, "");
    auto* app = f.As<TGIFUnknownAppExtension>();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(std::string(app->ApplicationId.begin(), app->ApplicationId.end() - 1), "ABCDEFGHIJ");
    EXPECT_EQ(app->ApplicationId[10], 0);
    ASSERT_EQ(app->Blocks.size(), 1u);
    EXPECT_EQ(app->Blocks[0]->Data, (Bytes{7, 7}));
  }
  {
    // Block size above 11: the generic class keeps its data as raw blocks.
    TExtensionFixture f(AppBlock("NETSCAPE2.0xyz", {{1, 9, 0}}));
    ASSERT_EQ(f.error, "");
    TGIFExtension* ext = f.Extension();
    EXPECT_EQ(&ext->ExtensionClass(), &TGIFApplicationExtension::ClassInfo());
    auto* app = dynamic_cast<TGIFApplicationExtension*>(ext);
    ASSERT_EQ(app->Blocks.size(), 1u);
    EXPECT_EQ(app->Blocks[0]->Data, (Bytes{1, 9, 0}));
  }
  EXPECT_EQ(TExtensionFixture(AppBlock("ABCDE", {})).error, "Unsupported Application Extension block size");
  // An identifier that cannot be read at all.
  EXPECT_EQ(TExtensionFixture({0x21, 0xFF, 10, 'A', 'B'}, false).error, "Unknown extension type");
  EXPECT_EQ(TExtensionFixture(AppBlock("XMP DataXMP", {{1, 2, 3}})).picture.image.Frames().Count(), 1);
}

TEST(GifExtensions, CommentAndPlainText) {
  TGifBuilder b;
  b.Comment({"ab", "c"}).Comment({std::string("a\0b", 3), std::string("\0x", 2)}).PlainText({"hi"});
  TExtensionFixture f(b.Data());
  ASSERT_EQ(f.error, "");
  EXPECT_EQ(f.As<TGIFCommentExtension>(0)->Lines, (Strings{"ab", "c"}));
  EXPECT_EQ(f.As<TGIFCommentExtension>(1)->Lines, (Strings{"a", ""}));
  auto* text = f.As<TGIFTextExtension>(2);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Lines, Strings{"hi"});
  EXPECT_EQ(text->PlainTextHeader.BlockSize, 12);

  EXPECT_EQ(TExtensionFixture({0x21, 0xFE, 5, 'a'}, false).error, "Premature end of data");
  EXPECT_EQ(TExtensionFixture({0x21, 0x01, 12, 0, 0}, false).error, "Premature end of data");
  EXPECT_EQ(TExtensionFixture({0x21, 0x42, 0}).error, "Unknown extension type");
}

TEST(GifExtensions, ReaderChecksIntroducerAndLabel) {
  TGIFImage image;
  TGIFSubImage frame(&image);
  // Calling the reader on a ready-made comment object bypasses the class choice, which is what
  // makes a label mismatch possible at all.
  TGIFCommentExtension comment(frame);
  struct Case {
    Bytes bytes;
    const char* error;
  };
  const Case cases[] = {{{0x22, 0xFE, 0}, "Invalid extension introducer"},
                        {{0x21, 0xF9, 0}, "Internal error: Extension Instance does not match Extension Label"},
                        {{0x21}, "Premature end of data"}};
  for (const Case& c : cases) {
    TMemoryStream stream;
    stream.Write(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
    stream.SetPosition(0);
    try {
      comment.LoadFromStream(stream);
      // Reached when nothing was thrown; without it a reader that accepts bad bytes would pass the
      // test unnoticed.
      ADD_FAILURE() << "no error for " << c.error;
    } catch (const GIFException& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
  }
}

TEST(GifExtensions, IdentifyLeavesTheStreamAlone) {
  const Bytes bytes = AppBlock("ANIMEXTS1.0", {{1, 0, 0}});
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Position 1 is the label, just after the 0x21 introducer; identification starts there.
  stream.SetPosition(1);
  EXPECT_EQ(TGIFExtension::IdentifyExtension(stream), &TGIFAppExtNSLoop::ClassInfo());
  // Choosing an application class means reading as far as the identifier, so the position has to
  // be put back for the real reader.
  EXPECT_EQ(stream.Position(), 1);
  stream.SetPosition(stream.Size());
  EXPECT_EQ(TGIFExtension::IdentifyExtension(stream), nullptr);
}

TEST(GifExtensions, LaterRegistrationsWin) {
  static const TGIFExtensionClass replacement{
      "ReplacementComment",
      [](TGIFSubImage& frame) -> std::unique_ptr<TGIFExtension> {
        auto text = std::make_unique<TGIFCommentExtension>(frame);
        text->Lines.push_back("replaced");
        return text;
      },
      &RefineToSelf};
  ExtensionRegistry().AddExtensionClass(0xFE, &replacement);
  TGifBuilder b;
  b.Comment({"x"});
  TMemoryStream stream;
  stream.Write(b.Data().data(), static_cast<int64_t>(b.Size()));
  stream.SetPosition(1);
  EXPECT_EQ(TGIFExtension::IdentifyExtension(stream), &replacement);
  // Put the built-in class back on top for the other tests.
  ExtensionRegistry().AddExtensionClass(0xFE, &TGIFCommentExtension::ClassInfo());
  EXPECT_EQ(ExtensionRegistry().FindExtensionClass(0xFE), &TGIFCommentExtension::ClassInfo());

  TAppExtensionList apps;
  apps.AddAppExtensionClass(MakeApplicationId("NETSCAPE2.0"), &TGIFAppExtNSLoop::ClassInfo());
  EXPECT_EQ(apps.FindAppExtensionClass(reinterpret_cast<const uint8_t*>("netscape2.0")), nullptr);
}

TEST(GifExtensions, WrittenFormReadsBack) {
  TGifBuilder source;
  source.GraphicControl(0x0D, 300, 4)
      .Comment({"one", std::string(300, 'z')})
      .PlainText({"t"})
      .Loop(3)
      .Application("XMP DataXMP", {{5, 6}});
  TExtensionFixture f(source.Data());
  ASSERT_EQ(f.error, "");
  auto* loop = f.As<TGIFAppExtNSLoop>(3);
  loop->BufferingSize = 70000;
  TMemoryStream written;
  f.As<TGIFGraphicControlExtension>(0)->SaveToStream(written);
  f.As<TGIFCommentExtension>(1)->SaveToStream(written);
  f.As<TGIFTextExtension>(2)->SaveToStream(written);
  loop->SaveToStream(written);
  f.As<TGIFUnknownAppExtension>(4)->SaveToStream(written);
  WriteByte(written, 0x2C);
  written.SetPosition(0);

  TGIFImage image;
  TGIFSubImage copy(&image);
  copy.Extensions().LoadFromStream(written, copy);
  ASSERT_EQ(copy.Extensions().Count(), 5);
  auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(copy.Extensions().ExtensionItems(0));
  EXPECT_EQ(gce->Delay(), 300);
  EXPECT_TRUE(copy.TransparentFlag);
  EXPECT_EQ(copy.ControlExtension, gce);
  // A 300-byte line comes back as two strings, one per sub-block.
  EXPECT_EQ(dynamic_cast<TGIFCommentExtension*>(copy.Extensions().ExtensionItems(1))->Lines,
            (Strings{"one", std::string(255, 'z'), std::string(45, 'z')}));
  auto* loopCopy = dynamic_cast<TGIFAppExtNSLoop*>(copy.Extensions().ExtensionItems(3));
  EXPECT_EQ(loopCopy->LoopCount, 3);
  EXPECT_EQ(loopCopy->BufferingSize, 70000u);
  auto* app = dynamic_cast<TGIFUnknownAppExtension*>(copy.Extensions().ExtensionItems(4));
  EXPECT_EQ(app->Blocks[0]->Data, (Bytes{5, 6}));
  EXPECT_EQ(written.Position(), written.Size() - 1);
}

TEST(GifExtensions, ListKnowsItsLastControlAndFirstLoopThroughEdits) {
  // Disposal 2 then 3 (flags bits 2-4); two loop blocks.
  TGifBuilder source;
  source.GraphicControl(2 << 2, 1, 0).Loop(4).Comment({"c"}).GraphicControl(3 << 2, 2, 0).Loop(7);
  TExtensionFixture f(source.Data());
  ASSERT_EQ(f.error, "");
  TGIFExtensionList& list = f.picture.Frame(0).Extensions();
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(list.LastControl(), f.As<TGIFGraphicControlExtension>(3));
  EXPECT_EQ(list.LastControl()->Disposal(), 3);
  EXPECT_EQ(list.FirstLoop(), f.As<TGIFAppExtNSLoop>(1));
  EXPECT_EQ(list.FirstLoop()->LoopCount, 4);

  list.Delete(3);  // the last control goes: the earlier one is the frame's again
  EXPECT_EQ(list.LastControl(), f.As<TGIFGraphicControlExtension>(0));
  delete f.As<TGIFAppExtNSLoop>(1);  // freed on its own, it leaves the list
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.FirstLoop(), f.As<TGIFAppExtNSLoop>(2));
  EXPECT_EQ(list.FirstLoop()->LoopCount, 7);

  TGIFSubImage& frame = f.picture.Frame(0);
  list.Add(std::make_unique<TGIFGraphicControlExtension>(frame));
  EXPECT_EQ(list.LastControl(), f.As<TGIFGraphicControlExtension>(3));
  std::unique_ptr<TGIFItem> taken(list.Items(0));
  list.Remove(taken.get());
  EXPECT_EQ(list.LastControl(), f.As<TGIFGraphicControlExtension>(2));
  list.Clear();
  EXPECT_EQ(list.LastControl(), nullptr);
  EXPECT_EQ(list.FirstLoop(), nullptr);
}

}  // namespace
