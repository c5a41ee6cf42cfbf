#include "gif/gif_extension.h"

#include <cstring>

#include "gif/gif_extension_blocks.h"
#include "gif/gif_strings.h"
#include "gif/gif_subimage.h"

namespace pellux {

const TGIFExtensionClass* RefineToSelf(const TGIFExtensionClass& self, TStream&) { return &self; }

TGIFExtension::TGIFExtension(TGIFSubImage& frame) : TGIFItem(frame.OwnerImage()), frame_(&frame) {}

void TGIFExtension::ReadIntroducer(TStream& stream) {
  uint8_t bytes[2];
  ReadExact(stream, bytes, 2);
  if (bytes[0] != 0x21) RaiseGIFError(gif_strings::sBadExtensionIntroducer);
  if (bytes[1] != ExtensionLabel()) RaiseGIFError(gif_strings::sExtensionLabelMismatch);
}

// Follows refinements until a class returns itself or nullptr. For a NETSCAPE2.0 block, label 0xFF
// finds the general application class, which reads the size 11 and the identifier and answers with
// the loop class; that one then sees the sub-block length 3, returns itself and ends the loop.
const TGIFExtensionClass* TGIFExtension::IdentifyExtension(TStream& stream) {
  int64_t start = stream.Position();
  uint8_t label = 0;
  if (!TryReadByte(stream, label)) return nullptr;
  const TGIFExtensionClass* found = ExtensionRegistry().FindExtensionClass(label);
  while (found) {
    const TGIFExtensionClass* refined = found->RefineClass(*found, stream);
    if (refined == found) break;
    found = refined;
  }
  stream.SetPosition(start);
  return found;
}

// Stops at an image (0x2C) or the trailer (0x3B), or with a warning at a stray byte, and puts that
// byte back for the caller. At the end of the stream there is no byte to put back, so it just
// returns.
void TGIFExtensionList::LoadFromStream(TStream& stream, TGIFSubImage& frame) {
  uint8_t b = 0;
  if (!TryReadByte(stream, b)) return;
  while (b != 0x2C && b != 0x3B) {
    if (b != 0x21) {
      ReportWarning(1, gif_strings::sBadExtensionIntroducer);
      break;
    }
    const TGIFExtensionClass* extensionClass = TGIFExtension::IdentifyExtension(stream);
    if (!extensionClass) RaiseGIFError(gif_strings::sUnknownExtension);
    // Back onto the 0x21: the extension's own LoadFromStream reads introducer and label again.
    stream.Seek(-1, TSeekOrigin::soCurrent);
    // A failed read frees the half-read extension on the way out.
    std::unique_ptr<TGIFExtension> extension = extensionClass->Create(frame);
    extension->LoadFromStream(stream);
    Add(std::move(extension));
    if (!TryReadByte(stream, b)) return;
  }
  stream.Seek(-1, TSeekOrigin::soCurrent);
}

void TGIFExtensionList::ItemAppended(TGIFItem& item) {
  if (auto* control = dynamic_cast<TGIFGraphicControlExtension*>(&item))
    lastControl_ = control;
  else if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(&item); loop && !firstLoop_)
    firstLoop_ = loop;
}

void TGIFExtensionList::ItemsChanged() {
  lastControl_ = nullptr;
  firstLoop_ = nullptr;
  for (int i = 0; i < Count(); ++i) ItemAppended(*Items(i));
}

void TExtensionList::AddExtensionClass(uint8_t label, const TGIFExtensionClass* extensionClass) {
  entries_.push_back(Entry{label, extensionClass});
}

const TGIFExtensionClass* TExtensionList::FindExtensionClass(uint8_t label) const {
  for (size_t i = entries_.size(); i-- > 0;)
    if (entries_[i].label == label) return entries_[i].extensionClass;
  return nullptr;
}

// The array holds 11 characters and the closing zero, so a literal of another length does not
// compile.
TApplicationId MakeApplicationId(const char (&text)[12]) {
  TApplicationId id{};
  std::memcpy(id.data(), text, id.size());
  return id;
}

void TAppExtensionList::AddAppExtensionClass(const TApplicationId& identifier,
                                             const TGIFExtensionClass* extensionClass) {
  entries_.push_back(Entry{identifier, extensionClass});
}

const TGIFExtensionClass* TAppExtensionList::FindAppExtensionClass(const uint8_t* identifier) const {
  for (size_t i = entries_.size(); i-- > 0;)
    if (std::memcmp(entries_[i].identifier.data(), identifier, entries_[i].identifier.size()) == 0)
      return entries_[i].extensionClass;
  return nullptr;
}

// The entries are addresses of function-local statics, so they stay valid however early the
// registry is first used.
TExtensionList& ExtensionRegistry() {
  static TExtensionList registry = [] {
    TExtensionList list;
    list.AddExtensionClass(TGIFTextExtension::kLabel, &TGIFTextExtension::ClassInfo());
    list.AddExtensionClass(TGIFGraphicControlExtension::kLabel, &TGIFGraphicControlExtension::ClassInfo());
    list.AddExtensionClass(TGIFCommentExtension::kLabel, &TGIFCommentExtension::ClassInfo());
    list.AddExtensionClass(TGIFApplicationExtension::kLabel, &TGIFApplicationExtension::ClassInfo());
    return list;
  }();
  return registry;
}

TAppExtensionList& AppExtensionRegistry() {
  static TAppExtensionList registry = [] {
    TAppExtensionList list;
    list.AddAppExtensionClass(MakeApplicationId("NETSCAPE2.0"), &TGIFAppExtNSLoop::ClassInfo());
    list.AddAppExtensionClass(MakeApplicationId("ANIMEXTS1.0"), &TGIFAppExtNSLoop::ClassInfo());
    return list;
  }();
  return registry;
}

void ReadSubBlockStrings(TStream& stream, std::vector<std::string>& strings) {
  strings.clear();
  for (;;) {
    uint8_t length = 0;
    // A missing terminator at the end of the stream counts as the end of the data.
    if (!TryReadByte(stream, length) || length == 0) return;
    // Room for the longest sub-block, 255 bytes, and the added zero.
    char data[256];
    ReadExact(stream, data, length);
    data[length] = 0;
    strings.emplace_back(data);  // up to the first zero byte
  }
}

// A text of 600 bytes becomes sub-blocks of 255, 255 and 90, which read back as three strings. An
// empty string writes nothing, as a length of 0 would end the block.
void WriteSubBlockStrings(TStream& stream, const std::vector<std::string>& strings) {
  for (const std::string& text : strings) {
    for (size_t at = 0; at < text.size(); at += 255) {
      size_t n = std::min<size_t>(255, text.size() - at);
      WriteByte(stream, static_cast<uint8_t>(n));
      stream.WriteBuffer(text.data() + at, static_cast<int64_t>(n));
    }
  }
  WriteByte(stream, 0);
}

}  // namespace pellux
