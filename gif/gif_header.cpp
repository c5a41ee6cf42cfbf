#include "gif/gif_header.h"

#include <cctype>
#include <cstring>

#include "gif/gif_image.h"
#include "gif/gif_strings.h"

namespace pellux {

void TLogicalScreenDescriptor::Decode(const uint8_t* b) {
  LogicalScreenWidth = GetLE16(b);
  LogicalScreenHeight = GetLE16(b + 2);
  ScreenFlags = b[4];
  BackgroundColorIndex = b[5];
  PixelAspectRatio = b[6];
}

void TLogicalScreenDescriptor::Encode(uint8_t* b) const {
  PutLE16(b, LogicalScreenWidth);
  PutLE16(b + 2, LogicalScreenHeight);
  b[4] = ScreenFlags;
  b[5] = BackgroundColorIndex;
  b[6] = PixelAspectRatio;
}

void TGIFHeader::Assign(const TGIFHeader& source) {
  if (&source == this) return;
  GlobalColorTable.Assign(source.GlobalColorTable);
  ScreenDescriptor = source.ScreenDescriptor;
}

void TGIFHeader::Assign(const TGIFColorMap& source) {
  Clear();
  GlobalColorTable.Assign(source);
}

void TGIFHeader::Clear() {
  GlobalColorTable.Clear();
  ScreenDescriptor = TLogicalScreenDescriptor{};
}

// With an owner, depth and resolution take the frames into account too; without one the global
// table decides alone. A sorted-flag-free table of depth 8 and resolution 7 gives 0x80 | 0x70 | 7
// = 0xF7.
void TGIFHeader::UpdateScreenFlags() {
  uint8_t flags = 0;
  if (GlobalColorTable.Count() > 0) {
    flags |= 0x80;
    if (GlobalColorTable.SortFlag) flags |= 0x08;
  }
  if (TGIFImage* image = OwnerImage()) {
    flags |= static_cast<uint8_t>((image->ColorResolution() << 4) & 0x70);
    flags |= static_cast<uint8_t>((image->BitDepth() - 1) & 7);
  } else {
    flags |= static_cast<uint8_t>((ColorResolution() << 4) & 0x70);
    flags |= static_cast<uint8_t>((BitDepth() - 1) & 7);
  }
  ScreenDescriptor.ScreenFlags = flags;
}

namespace {

// Compares three bytes regardless of case; the version bytes after them are not checked.
bool IsGIFSignature(const uint8_t* bytes) {
  char text[4] = {};
  std::memcpy(text, bytes, 3);
  std::string signature(text);  // cut at the first zero byte
  for (char& c : signature) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return signature == "GIF";
}

}  // namespace

void TGIFHeader::LoadFromStream(TStream& stream) {
  uint8_t signature[6];
  int64_t start = stream.Position();
  ReadExact(stream, signature, 6);
  if (!IsGIFSignature(signature)) {
    // A GIF behind a 4-byte prefix is accepted.
    stream.SetPosition(start);
    stream.Seek(4, TSeekOrigin::soCurrent);
    ReadExact(stream, signature, 6);
    if (!IsGIFSignature(signature)) RaiseGIFError(gif_strings::sBadSignature);
  }
  uint8_t descriptor[TLogicalScreenDescriptor::kSize];
  ReadExact(stream, descriptor, sizeof descriptor);
  ScreenDescriptor.Decode(descriptor);
  // The screen itself allocates nothing: only frames are held to the pixel
  // limit, so a large screen with small frames reads.
  if (ScreenDescriptor.ScreenFlags & 0x80)
    GlobalColorTable.LoadFromStream(stream, 2 << (ScreenDescriptor.ScreenFlags & 7));
  else
    GlobalColorTable.Clear();
}

// A wrong byte is consumed and reported as a warning, and a failed read passes silently, so
// neither makes the load fail by itself.
void TGIFTrailer::LoadFromStream(TStream& stream) {
  uint8_t b = 0;
  if (TryReadByte(stream, b) && b != 0x3B) ReportWarning(1, gif_strings::sBadTrailer);
}

}  // namespace pellux
