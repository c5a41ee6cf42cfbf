/*
 * Turns extension blocks into objects and back. Each LoadFromStream starts at the introducer, has
 * ReadIntroducer check it, and then decodes the fixed bytes and the sub-blocks; SaveToStream
 * writes them in the same order. Application blocks are first sorted by RefineApplicationClass,
 * and their data then goes through the virtual ReadAppData and WriteAppData. The graphic control
 * extension also changes its frame, whose ControlExtension and TransparentFlag it sets and clears.
 */
#include "gif/gif_extension_blocks.h"

#include <cstring>

#include "gif/gif_colormap.h"
#include "gif/gif_strings.h"
#include "gif/gif_subimage.h"

namespace pellux {

namespace {

// Gives each class a plain function whose address fits the Create pointer of its descriptor.
template <class T>
std::unique_ptr<TGIFExtension> CreateExtension(TGIFSubImage& frame) {
  return std::make_unique<T>(frame);
}

void WriteIntroducer(TStream& stream, uint8_t label) {
  const uint8_t bytes[2] = {0x21, label};
  stream.WriteBuffer(bytes, 2);
}

}  // namespace

// Graphic control

void TGIFGCExtensionBlock::Decode(const uint8_t* b) {
  BlockSize = b[0];
  ControlFlags = b[1];
  DelayTime = GetLE16(b + 2);
  TransparentColorIndex = b[4];
  BlockTerminator = b[5];
}

void TGIFGCExtensionBlock::Encode(uint8_t* b) const {
  b[0] = BlockSize;
  b[1] = ControlFlags;
  PutLE16(b + 2, DelayTime);
  b[4] = TransparentColorIndex;
  b[5] = BlockTerminator;
}

const TGIFExtensionClass& TGIFGraphicControlExtension::ClassInfo() {
  static const TGIFExtensionClass info{"TGIFGraphicControlExtension",
                                       &CreateExtension<TGIFGraphicControlExtension>, &RefineToSelf};
  return info;
}

// The first one made for a frame wins; a later one leaves the frame's pointer alone.
TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage& frame) : TGIFExtension(frame) {
  if (!frame.ControlExtension) frame.ControlExtension = this;
}

// Takes back what the frame holds on its account, so the frame must still be alive here. The
// pointer is cleared only if it refers to this object, as another extension may hold that place.
TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  TGIFSubImage* frame = FrameExtension();
  if (HasTransparency()) frame->TransparentFlag = false;
  if (frame->ControlExtension == this) frame->ControlExtension = nullptr;
}

void TGIFGraphicControlExtension::LoadFromStream(TStream& stream) {
  ReadIntroducer(stream);
  uint8_t bytes[TGIFGCExtensionBlock::kSize];
  // The buffer starts with the current values, so bytes that a short read does not deliver keep
  // them. If 3 of the 6 bytes arrive, size, flags and the low byte of the delay are new and the
  // rest stays as it was.
  ControlBlock.Encode(bytes);
  int64_t got = stream.Read(bytes, sizeof bytes);
  ControlBlock.Decode(bytes);
  if (got < static_cast<int64_t>(sizeof bytes)) {
    // A cut-off block is only a warning, and the frame's TransparentFlag is not set from it.
    ReportWarning(1, gif_strings::sPrematureEnd);
    return;
  }
  if (HasTransparency()) FrameExtension()->TransparentFlag = true;
}

void TGIFGraphicControlExtension::SaveToStream(TStream& stream) const {
  WriteIntroducer(stream, kLabel);
  uint8_t bytes[TGIFGCExtensionBlock::kSize];
  ControlBlock.Encode(bytes);
  stream.WriteBuffer(bytes, sizeof bytes);
}

// Transparency is kept twice: DrawFrame looks at the frame's flag, while the control bit is what
// gets saved. Both must change together.
void TGIFGraphicControlExtension::SetHasTransparency(bool value) {
  FrameExtension()->TransparentFlag = value;
  if (value)
    ControlBlock.ControlFlags |= 0x01;
  else
    ControlBlock.ControlFlags &= static_cast<uint8_t>(~0x01);
}

// The index is checked against the frame's effective colour table. With 16 colours, 16 gives a
// warning and becomes 0; with an empty table there is nothing to check against and the value is
// taken as it is.
void TGIFGraphicControlExtension::SetTransparentIndex(int value) {
  int count = FrameExtension()->EffectiveColorTable().Count();
  if (count > 0 && value >= count) {
    ReportWarning(1, gif_strings::sInvalidColorIndex);
    value = 0;
  }
  ControlBlock.TransparentColorIndex = static_cast<uint8_t>(value);
}

void TGIFGraphicControlExtension::SetUserInput(bool value) {
  if (value)
    ControlBlock.ControlFlags |= 0x02;
  else
    ControlBlock.ControlFlags &= static_cast<uint8_t>(~0x02);
}

void TGIFGraphicControlExtension::SetDisposal(int value) {
  // 0xE3 keeps all bits but 2 to 4, and 0x1C keeps a large value from spilling into its
  // neighbours. Flags 0x01 with disposal 2 give 0x01 | 0x08 = 0x09.
  ControlBlock.ControlFlags =
      static_cast<uint8_t>((ControlBlock.ControlFlags & 0xE3) | ((value << 2) & 0x1C));
}

// Plain text

void TGIFPlainTextHeader::Decode(const uint8_t* b) {
  BlockSize = b[0];
  TextGridLeft = GetLE16(b + 1);
  TextGridTop = GetLE16(b + 3);
  TextGridWidth = GetLE16(b + 5);
  TextGridHeight = GetLE16(b + 7);
  CellWidth = b[9];
  CellHeight = b[10];
  TextForegroundIndex = b[11];
  TextBackgroundIndex = b[12];
}

void TGIFPlainTextHeader::Encode(uint8_t* b) const {
  b[0] = BlockSize;
  PutLE16(b + 1, TextGridLeft);
  PutLE16(b + 3, TextGridTop);
  PutLE16(b + 5, TextGridWidth);
  PutLE16(b + 7, TextGridHeight);
  b[9] = CellWidth;
  b[10] = CellHeight;
  b[11] = TextForegroundIndex;
  b[12] = TextBackgroundIndex;
}

const TGIFExtensionClass& TGIFTextExtension::ClassInfo() {
  static const TGIFExtensionClass info{"TGIFTextExtension", &CreateExtension<TGIFTextExtension>, &RefineToSelf};
  return info;
}

void TGIFTextExtension::LoadFromStream(TStream& stream) {
  ReadIntroducer(stream);
  uint8_t bytes[TGIFPlainTextHeader::kSize];
  ReadExact(stream, bytes, sizeof bytes);
  PlainTextHeader.Decode(bytes);
  // The strings follow the 13 header bytes directly, as ordinary sub-blocks up to the zero length.
  ReadSubBlockStrings(stream, Lines);
}

void TGIFTextExtension::SaveToStream(TStream& stream) const {
  WriteIntroducer(stream, kLabel);
  uint8_t bytes[TGIFPlainTextHeader::kSize];
  PlainTextHeader.Encode(bytes);
  stream.WriteBuffer(bytes, sizeof bytes);
  WriteSubBlockStrings(stream, Lines);
}

// Comment

const TGIFExtensionClass& TGIFCommentExtension::ClassInfo() {
  static const TGIFExtensionClass info{"TGIFCommentExtension", &CreateExtension<TGIFCommentExtension>,
                                       &RefineToSelf};
  return info;
}

void TGIFCommentExtension::LoadFromStream(TStream& stream) {
  ReadIntroducer(stream);
  ReadSubBlockStrings(stream, Lines);
}

void TGIFCommentExtension::SaveToStream(TStream& stream) const {
  WriteIntroducer(stream, kLabel);
  WriteSubBlockStrings(stream, Lines);
}

// Application extensions

const TGIFExtensionClass& TGIFApplicationExtension::ClassInfo() {
  static const TGIFExtensionClass info{"TGIFApplicationExtension", &CreateExtension<TGIFApplicationExtension>,
                                       &RefineApplicationClass};
  return info;
}

const TGIFExtensionClass& TGIFUnknownAppExtension::ClassInfo() {
  static const TGIFExtensionClass info{"TGIFUnknownAppExtension", &CreateExtension<TGIFUnknownAppExtension>,
                                       &RefineApplicationClass};
  return info;
}

const TGIFExtensionClass& TGIFAppExtNSLoop::ClassInfo() {
  static const TGIFExtensionClass info{"TGIFAppExtNSLoop", &CreateExtension<TGIFAppExtNSLoop>,
                                       &RefineApplicationClass};
  return info;
}

// Entered with the stream at the block's size byte. Ten or eleven identifier bytes move the choice
// on to a registered class or the unknown one, and the stream then stays after the identifier.
// With another size, or an 11-byte identifier that is cut short, it rewinds and returns the class
// itself, which ends the loop in IdentifyExtension.
const TGIFExtensionClass* TGIFApplicationExtension::RefineApplicationClass(const TGIFExtensionClass& self,
                                                                           TStream& stream) {
  int64_t start = stream.Position();
  uint8_t size = 0;
  if (!TryReadByte(stream, size)) return nullptr;
  if (size == 10) {
    uint8_t id[10];
    if (stream.Read(id, 10) == 10) return &TGIFUnknownAppExtension::ClassInfo();
    return nullptr;
  }
  if (size == 11) {
    uint8_t id[11];
    if (stream.Read(id, 11) == 11) {
      const TGIFExtensionClass* registered = AppExtensionRegistry().FindAppExtensionClass(id);
      return registered ? registered : &TGIFUnknownAppExtension::ClassInfo();
    }
  }
  stream.SetPosition(start);
  return &self;
}

void TGIFApplicationExtension::LoadFromStream(TStream& stream) {
  ReadIntroducer(stream);
  uint8_t size = 0;
  ReadExact(stream, &size, 1);
  if (size < 10) RaiseGIFError(gif_strings::sBadAppBlockSize);
  // Eleven bytes are read whatever the size, and the stream is then corrected: back by one for
  // size 10, forward by the surplus for larger sizes, so 13 skips 2 bytes. Either way ReadAppData
  // starts at the first sub-block's length.
  ReadExact(stream, ApplicationId.data(), 11);
  if (size == 10) {
    // The 11th byte read is the first sub-block's length.
    stream.Seek(-1, TSeekOrigin::soCurrent);
    // Drops the length byte that was read into the identifier. SaveToStream writes size 11, so the
    // zero becomes part of the saved identifier.
    ApplicationId[10] = 0;
  } else if (size > 11) {
    stream.Seek(size - 11, TSeekOrigin::soCurrent);
  }
  ReadAppData(stream);
}

// A zero length or the end of the stream ends the data, but a sub-block that breaks off inside its
// bytes is an error from ReadExact.
void TGIFApplicationExtension::ReadAppData(TStream& stream) {
  Blocks.clear();
  for (;;) {
    uint8_t length = 0;
    if (!TryReadByte(stream, length) || length == 0) return;
    auto block = std::make_unique<TGIFBlock>(length);
    ReadExact(stream, block->Data.data(), length);
    Blocks.push_back(std::move(block));
  }
}

void TGIFApplicationExtension::SaveToStream(TStream& stream) const {
  WriteIntroducer(stream, kLabel);
  WriteByte(stream, 11);
  stream.WriteBuffer(ApplicationId.data(), 11);
  WriteAppData(stream);
}

void TGIFApplicationExtension::WriteAppData(TStream& stream) const {
  for (const auto& block : Blocks) {
    WriteByte(stream, block->Size());
    stream.WriteBuffer(block->Data.data(), block->Size());
  }
  WriteByte(stream, 0);
}

// The identifier for a loop block made in memory. Loading overwrites it, so a block read as
// ANIMEXTS1.0 is saved under that name.
TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage& frame) : TGIFApplicationExtension(frame) {
  ApplicationId = MakeApplicationId("NETSCAPE2.0");
}

// Here n counts the bytes left in the current sub-block. For 3 1 5 0 0 it starts at 3, drops to 2
// after the id, LoopCount becomes 5 and n 0, and the next length 0 ends the loop.
void TGIFAppExtNSLoop::ReadAppData(TStream& stream) {
  int n = ReadByte(stream);
  while (n != 0) {
    int id = ReadByte(stream);
    --n;
    if ((id & 7) == 1) {
      // Without this check the read would run on into the next sub-block.
      if (n < 2) RaiseGIFError(gif_strings::sInvalidData);
      uint8_t bytes[2];
      ReadExact(stream, bytes, 2);
      LoopCount = GetLE16(bytes);
      n -= 2;
    } else if ((id & 7) == 2) {
      if (n < 4) RaiseGIFError(gif_strings::sInvalidData);
      uint8_t bytes[4];
      ReadExact(stream, bytes, 4);
      // The top byte is widened before the shift, as 0x80 or more shifted by 24 does not fit a
      // signed int.
      BufferingSize = static_cast<uint32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16)) |
                      (static_cast<uint32_t>(bytes[3]) << 24);
      n -= 4;
    }
    // Skips the sub-blocks of other ids and surplus bytes behind a known value, so the next read
    // is a length again.
    if (n > 0) stream.Seek(n, TSeekOrigin::soCurrent);
    n = ReadByte(stream);
  }
}

// Lengths are fixed: 3 is the id and two bytes of count, 5 the id and four bytes of size. A
// LoopCount of 300 (0x012C) is written as 3 1 0x2C 0x01. A BufferingSize of 0 is left out, which a
// newly made object reads back as its default.
void TGIFAppExtNSLoop::WriteAppData(TStream& stream) const {
  const uint8_t loop[4] = {3, 1, static_cast<uint8_t>(LoopCount), static_cast<uint8_t>(LoopCount >> 8)};
  stream.WriteBuffer(loop, 4);
  if (BufferingSize != 0) {
    const uint8_t buffering[6] = {5,
                                  2,
                                  static_cast<uint8_t>(BufferingSize),
                                  static_cast<uint8_t>(BufferingSize >> 8),
                                  static_cast<uint8_t>(BufferingSize >> 16),
                                  static_cast<uint8_t>(BufferingSize >> 24)};
    stream.WriteBuffer(buffering, 6);
  }
  WriteByte(stream, 0);
}

}  // namespace pellux
