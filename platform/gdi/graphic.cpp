#include "platform/gdi/graphic.h"

#include <map>
#include <mutex>

#include "platform/core/errors.h"
#include "platform/os/file_stream.h"

namespace pellux {

namespace {
// Only A to Z are changed, so the result does not depend on the locale and the bytes of UTF-8
// names stay intact.
std::string lowerAscii(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

struct FormatTable {
  std::mutex lock;
  std::map<std::string, TPictureFormat> formats;
};
// Built on first use, so a format may register itself from a static initialiser in any file,
// whatever the order those run in.
FormatTable& table() {
  static FormatTable instance;
  return instance;
}

std::string extensionOf(const std::string& fileName) {
  auto slash = fileName.find_last_of('/');
  auto dot = fileName.find_last_of('.');
  // A dot before the last slash belongs to a directory: "a.b/c" has no extension, while
  // "a/b.tar.gz" has "gz".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return fileName.substr(dot + 1);
}
}  // namespace

void TGraphic::LoadFromFile(const std::string& path) {
  TFileStream file(path, fmOpenRead);
  LoadFromStream(file);
}

void TGraphic::SaveToFile(const std::string& path) {
  TFileStream file(path, fmCreate);
  SaveToStream(file);
}

void TGraphic::Changed() {
  Modified = true;
  if (OnChange) OnChange(this);
}

void TPictureFormats::Register(const std::string& extension, const std::string& description,
                               TGraphicFactory create) {
  auto& t = table();
  std::lock_guard guard(t.lock);
  // Registering an extension again replaces its entry. The key is lower case, but the entry keeps
  // the spelling it was given.
  t.formats[lowerAscii(extension)] = TPictureFormat{extension, description, std::move(create)};
}

void TPictureFormats::Unregister(const std::string& extension) {
  auto& t = table();
  std::lock_guard guard(t.lock);
  t.formats.erase(lowerAscii(extension));
}

const TPictureFormat* TPictureFormats::ForFileName(const std::string& fileName) {
  auto& t = table();
  std::lock_guard guard(t.lock);
  auto it = t.formats.find(lowerAscii(extensionOf(fileName)));
  // The pointer leads into the table and is used after the lock is released. Map entries do not
  // move when others come or go, so it holds until this extension is unregistered or registered
  // anew.
  return it == t.formats.end() ? nullptr : &it->second;
}

std::vector<TPictureFormat> TPictureFormats::All() {
  auto& t = table();
  std::lock_guard guard(t.lock);
  std::vector<TPictureFormat> all;
  for (const auto& [key, format] : t.formats) all.push_back(format);
  return all;
}

// Goes through SetGraphic, so OnChange is raised once more during destruction, with Graphic()
// already null.
TPicture::~TPicture() { SetGraphic(nullptr); }

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
  // The old graphic goes first so that its painters stop before anything new
  // is attached; then the new one reports its changes through the picture.
  std::unique_ptr<TGraphic> old = std::move(graphic_);
  if (old) old->OnChange = nullptr;
  old.reset();
  graphic_ = std::move(graphic);
  if (graphic_) {
    // Capturing this is sound because the picture owns the graphic, cannot be copied and clears
    // this callback before letting the graphic go.
    graphic_->OnChange = [this](TGraphic*) {
      if (OnChange) OnChange(this);
    };
  }
  if (OnChange) OnChange(this);
}

void TPicture::LoadFromFile(const std::string& path) {
  const TPictureFormat* format = TPictureFormats::ForFileName(path);
  if (!format) throw EInvalidGraphic(FormatText("Unknown picture file extension (.%s)", extensionOf(path)));
  std::unique_ptr<TGraphic> graphic = format->create();
  // Loading happens before SetGraphic, so if it throws, the picture keeps its previous graphic and
  // no change is raised.
  graphic->LoadFromFile(path);
  SetGraphic(std::move(graphic));
}

}  // namespace pellux
