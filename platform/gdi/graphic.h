#pragma once
// Pictures as the picture control holds them: a graphic (any format that can
// load itself and draw itself), the picture that owns one, and the registry
// that maps a file extension to the graphic class that reads it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/streams.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/types.h"

namespace pellux {

class TCanvas;

class TGraphic {
public:
  TGraphic() = default;
  virtual ~TGraphic() = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;

  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
  virtual bool GetEmpty() const = 0;
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
  // Draws the graphic into `rect` of `canvas`.
  virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;
  virtual HPALETTE GetPalette() { return nullptr; }
  virtual void SetPalette(HPALETTE) {}
  virtual bool GetTransparent() const { return transparent_; }
  virtual void SetTransparent(bool value) { transparent_ = value; }

  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path);

  // Raised after the graphic changed in a way that needs a repaint.
  std::function<void(TGraphic* sender)> OnChange;
  void Changed();

  bool Modified = false;
  bool PaletteModified = false;

private:
  bool transparent_ = false;
};

// Makes an empty graphic of a registered class.
using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

struct TPictureFormat {
  std::string extension;    // without the dot, compared ASCII case-insensitively
  std::string description;  // for example "GIF Image"
  TGraphicFactory create;
};

// Process-wide registry of picture formats.
class TPictureFormats {
public:
  static void Register(const std::string& extension, const std::string& description, TGraphicFactory create);
  static void Unregister(const std::string& extension);
  // The format for a file name's extension, or nullptr.
  static const TPictureFormat* ForFileName(const std::string& fileName);
  static std::vector<TPictureFormat> All();
};

// Holds and owns at most one graphic.
class TPicture {
public:
  TPicture() = default;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;
  ~TPicture();

  TGraphic* Graphic() const { return graphic_.get(); }
  // Takes ownership; the previous graphic is freed (after it is detached).
  void SetGraphic(std::unique_ptr<TGraphic> graphic);
  int Width() const { return graphic_ ? graphic_->GetWidth() : 0; }
  int Height() const { return graphic_ ? graphic_->GetHeight() : 0; }
  // Picks the graphic class by the file's extension ("Unknown picture file
  // extension (.%s)" when none is registered) and loads the file.
  void LoadFromFile(const std::string& path);

  std::function<void(TPicture* sender)> OnChange;

private:
  std::unique_ptr<TGraphic> graphic_;
};

}  // namespace pellux
