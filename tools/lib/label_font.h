#pragma once
// The font the About dialog draws its texts in, as the viewer of a system
// has it: the toolkit's sans-serif at 11 pixels on Linux (the one fontconfig
// picks for it), the dialog font "MS Sans Serif" of 8 points on Windows.
// Widths are measured as the viewer's text calls measure them.
#include <memory>
#include <string>

namespace pellux {

class TLabelFont {
public:
  virtual ~TLabelFont() = default;
  // The width in pixels of UTF-8 text drawn in one run.
  virtual int Width(const std::string& utf8) = 0;
  // The font's name and size, for messages.
  virtual std::string Name() const = 0;
};

// The label font of the Windows or the Linux viewer; null where this system
// does not have that font (each system measures its own viewer's).
std::unique_ptr<TLabelFont> OpenLabelFont(bool windowsViewer);

}  // namespace pellux
