// The Linux viewer's labels are drawn by the toolkit through Xft: the font
// fontconfig matches for "sans" at 11 pixels, medium, roman, each glyph
// advancing by its hinted advance rounded to whole pixels. The same match
// and the same loading through FreeType give the same widths without a
// display.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "tools/lib/label_font.h"

namespace pellux {

namespace {
// The toolkit's size for label texts (the design's 8-point dialog font).
constexpr double kLabelPixelSize = 11;

struct TPatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, TPatternDeleter>;
struct TConfigDeleter {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
// A configuration of our own rather than the library's process-wide one,
// which would stay allocated until exit.
using Config = std::unique_ptr<FcConfig, TConfigDeleter>;

uint32_t NextCodePoint(const std::string& text, size_t& at) {
  const auto byte = [&](size_t i) { return i < text.size() ? static_cast<uint8_t>(text[i]) : 0x80; };
  const uint8_t lead = byte(at);
  const int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
  uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) cp = cp << 6 | (byte(at + static_cast<size_t>(i)) & 0x3F);
  at += static_cast<size_t>(length);
  return cp;
}

class TFontconfigLabelFont : public TLabelFont {
public:
  bool Open() {
    if (FT_Init_FreeType(&library_) != 0) return false;
    Config config(FcInitLoadConfigAndFonts());
    if (!config) return false;
    Pattern wanted(FcPatternCreate());
    FcPatternAddString(wanted.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans"));
    FcPatternAddInteger(wanted.get(), FC_WEIGHT, FC_WEIGHT_MEDIUM);
    FcPatternAddInteger(wanted.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddDouble(wanted.get(), FC_PIXEL_SIZE, kLabelPixelSize);
    FcConfigSubstitute(config.get(), wanted.get(), FcMatchPattern);
    FcDefaultSubstitute(wanted.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(config.get(), wanted.get(), &result));
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int index = 0;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return false;
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &family) == FcResultMatch)
      name_ = reinterpret_cast<const char*>(family);
    double size = kLabelPixelSize;
    FcPatternGetDouble(match.get(), FC_PIXEL_SIZE, 0, &size);
    FcBool hinting = FcTrue, autohint = FcFalse, antialias = FcTrue;
    int hintStyle = FC_HINT_FULL;
    FcPatternGetBool(match.get(), FC_HINTING, 0, &hinting);
    FcPatternGetBool(match.get(), FC_AUTOHINT, 0, &autohint);
    FcPatternGetBool(match.get(), FC_ANTIALIAS, 0, &antialias);
    FcPatternGetInteger(match.get(), FC_HINT_STYLE, 0, &hintStyle);
    // The load flags Xft derives from the same pattern.
    loadFlags_ = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;
    if (!hinting || hintStyle == FC_HINT_NONE) loadFlags_ |= FT_LOAD_NO_HINTING;
    else if (!antialias) loadFlags_ |= FT_LOAD_TARGET_MONO;
    else if (hintStyle == FC_HINT_SLIGHT) loadFlags_ |= FT_LOAD_TARGET_LIGHT;
    if (autohint) loadFlags_ |= FT_LOAD_FORCE_AUTOHINT;
    if (FT_New_Face(library_, reinterpret_cast<const char*>(file), index, &face_) != 0) return false;
    const auto size64 = static_cast<FT_F26Dot6>(size * 64 + 0.5);
    if (FT_Set_Char_Size(face_, size64, size64, 0, 0) != 0) return false;
    name_ += " " + std::to_string(static_cast<int>(size + 0.5)) + " px";
    return true;
  }
  ~TFontconfigLabelFont() override {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }

  int Width(const std::string& utf8) override {
    int width = 0;
    for (size_t at = 0; at < utf8.size();) {
      const FT_UInt glyph = FT_Get_Char_Index(face_, NextCodePoint(utf8, at));
      if (FT_Load_Glyph(face_, glyph, loadFlags_) != 0) continue;
      width += static_cast<int>((face_->glyph->advance.x + 32) >> 6);
    }
    return width;
  }
  std::string Name() const override { return name_; }

private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  FT_Int32 loadFlags_ = FT_LOAD_DEFAULT;
  std::string name_ = "sans";
};
}  // namespace

std::unique_ptr<TLabelFont> OpenLabelFont(bool windowsViewer) {
  if (windowsViewer) return nullptr;
  auto font = std::make_unique<TFontconfigLabelFont>();
  if (!font->Open()) return nullptr;
  return font;
}

}  // namespace pellux
