#pragma once
// The About dialog: the author and homepage texts of the presentation, and
// buttons that open the homepage or the viewer's own homepage.
#include "platform/ui/controls.h"

namespace pellux {

// Where the dialog shows the author and homepage texts: from kAboutTextLeft
// in a panel of kAboutPanelWidth whose bevel takes kAboutPanelInset pixels
// of its inside on each side, clipping the texts at its inner edge.
inline constexpr int kAboutPanelWidth = 269;
inline constexpr int kAboutPanelInset = 2;
inline constexpr int kAboutTextLeft = 88;
inline constexpr int kAboutTextWidth = kAboutPanelWidth - kAboutPanelInset - kAboutTextLeft;

class TGIFProperties : public TForm {
public:
  TGIFProperties();

  TPanel Panel1;
  TLabel Label1;
  TLabel AuthorName;
  TLabel Label2;
  TLabel HomePage;
  TLabel Label4;
  TLabel Label3;
  TSpeedButton SpeedButton1;

  void FormActivate(void* sender);
  void FormKeyDown(void* sender, int& key, unsigned shift);
  void SpeedButton1Click(void* sender);
  void Label3Click(void* sender);

  // Cuts every byte of value 32 or less from both ends.
  static std::string TrimControls(const std::string& text);
};

// Opens a homepage text if it is a web address we hand on; anything else
// opens nothing, silently.
void OpenHomePage(const std::string& text);

}  // namespace pellux
