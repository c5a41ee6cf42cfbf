#include "tools/pack/about_text_checks.h"

#include <algorithm>
#include <string>

#include "app/about_dialog.h"
#include "platform/core/ansi_text.h"
#include "tools/lib/executable_kind.h"
#include "tools/lib/label_font.h"

namespace pellux {

namespace {
constexpr size_t kShownBytes = 255;  // the viewer keeps this much of a text

// The caption the dialog gives the label: the kept bytes up to a zero byte,
// trimmed of controls and spaces at both ends, as the viewer converts it.
std::string ShownCaption(const std::vector<uint8_t>& stored) {
  std::string raw(stored.begin(), stored.begin() + static_cast<ptrdiff_t>(std::min(stored.size(), kShownBytes)));
  raw = raw.substr(0, raw.find('\0'));
  return DisplayText(TGIFProperties::TrimControls(raw));
}

bool ContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

void CheckAboutTextWidths(const BuildPlan& plan, const std::vector<uint8_t>& viewer, TCheckReport& report) {
  const bool windows = IsWindowsProgram(viewer);
  std::unique_ptr<TLabelFont> font;
  for (size_t index : plan.texts) {
    const TPayloadSectionData& section = plan.sections[index];
    const std::string caption = ShownCaption(section.data);
    if (caption.empty()) continue;
    if (!font && !(font = OpenLabelFont(windows))) return;
    const int width = font->Width(caption);
    if (width <= kAboutTextWidth) continue;
    // The longest start that fits whole; the rest is cut or shows in part.
    size_t fits = 0;
    for (size_t end = 1; end <= caption.size(); ++end) {
      if (end < caption.size() && ContinuationByte(caption[end])) continue;
      if (font->Width(caption.substr(0, end)) > kAboutTextWidth) break;
      fits = end;
    }
    report.Warn(std::string(section.kind == 3 ? "--author" : "--homepage") + " \"" + caption + "\": the About dialog " +
                "shows " + std::to_string(kAboutTextWidth) + " of its " + std::to_string(width) + " pixels (" +
                font->Name() + ", as the " + (windows ? "Windows" : "Linux") + " viewer draws it); \"" +
                caption.substr(fits) + "\" is cut");
  }
}

}  // namespace pellux
