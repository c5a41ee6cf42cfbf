#pragma once
// The About dialog: the author and homepage texts of the presentation, and
// buttons that open the homepage or the viewer's own homepage.
#include "platform/ui/controls.h"

namespace pellux {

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
