// The Windows viewer draws its dialog texts with TextOutW in the design's
// dialog font and measures them with GetTextExtentPoint32W; so does this.
#include <windows.h>

#include "tools/lib/label_font.h"

namespace pellux {

namespace {
std::wstring WideFromUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

class TGdiLabelFont : public TLabelFont {
public:
  bool Open() {
    // The viewer's font: "MS Sans Serif", 8 points (height -11), not bold.
    font_ = ::CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    dc_ = ::CreateCompatibleDC(nullptr);
    if (!font_ || !dc_) return false;
    previous_ = ::SelectObject(dc_, font_);
    return true;
  }
  ~TGdiLabelFont() override {
    if (dc_ && previous_) ::SelectObject(dc_, previous_);
    if (dc_) ::DeleteDC(dc_);
    if (font_) ::DeleteObject(font_);
  }

  int Width(const std::string& utf8) override {
    const std::wstring text = WideFromUtf8(utf8);
    SIZE size{0, 0};
    if (!text.empty()) ::GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
  }
  std::string Name() const override { return "MS Sans Serif 8 pt"; }

private:
  HFONT font_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};
}  // namespace

std::unique_ptr<TLabelFont> OpenLabelFont(bool windowsViewer) {
  if (!windowsViewer) return nullptr;
  auto font = std::make_unique<TGdiLabelFont>();
  if (!font->Open()) return nullptr;
  return font;
}

}  // namespace pellux
