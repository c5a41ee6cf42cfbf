#include "app/about_dialog.h"

#include "app/about_glyph.h"
#include "app/viewer_form.h"
#include "platform/os/services.h"
#include "platform/ui/application.h"

namespace pellux {

TGIFProperties::TGIFProperties()
    : Panel1(this),
      Label1(&Panel1),
      AuthorName(&Panel1),
      Label2(&Panel1),
      HomePage(&Panel1),
      Label4(&Panel1),
      Label3(&Panel1),
      SpeedButton1(this) {
  Name = "GIFProperties";
  Caption = "GIF Properties";
  BorderStyle = TBorderStyle::bsDialog;
  Position = TPosition::poScreenCenter;
  Color = 0xC0C0C0;  // button face
  SetClientSize(351, 81);

  Panel1.Name = "Panel1";
  Panel1.SetBounds(6, 6, kAboutPanelWidth, 69);
  Panel1.BevelOuter = TBevelKind::bvLowered;

  auto place = [](TLabel& label, const char* name, int left, int top, const std::string& caption, bool bold) {
    label.Name = name;
    label.Left = left;
    label.Top = top;
    label.Font.bold = bold;
    label.SetCaption(caption);
  };
  place(Label1, "Label1", 10, 14, "Author", true);
  place(AuthorName, "AuthorName", kAboutTextLeft, 14, kDefaultAuthorText, false);
  place(Label2, "Label2", 10, 28, "Homepage", true);
  place(HomePage, "HomePage", kAboutTextLeft, 28, kDefaultHomePage, false);
  place(Label4, "Label4", 10, 42, "Pellux Web", true);
  place(Label3, "Label3", kAboutTextLeft, 42, kDefaultHomePage, false);
  Label3.FontColor = clBlue;
  Label3.OnClick = [this](void* s) { Label3Click(s); };

  SpeedButton1.Name = "SpeedButton1";
  SpeedButton1.SetBounds(284, 12, 61, 55);
  SpeedButton1.GlyphWidth = kAboutGlyphSize;
  SpeedButton1.GlyphHeight = kAboutGlyphSize;
  SpeedButton1.GlyphRGB = MakeAboutGlyph();
  SpeedButton1.Hint = "Visit Author Web";
  SpeedButton1.ShowHint = true;
  SpeedButton1.OnClick = [this](void* s) { SpeedButton1Click(s); };

  OnActivate = [this](void* s) { FormActivate(s); };
  OnKeyDown = [this](void* s, int& key, unsigned shift) { FormKeyDown(s, key, shift); };
}

// The unsigned cast matters: where char is signed, bytes above 127 would count as negative and be
// cut too. Blanks inside stay, so " Ann Lee\r\n" gives "Ann Lee"; a text of blanks only gives an
// empty string.
std::string TGIFProperties::TrimControls(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

void TGIFProperties::FormActivate(void*) {
  AuthorName.SetCaption(TrimControls(AuthorName.Caption()));
  HomePage.SetCaption(TrimControls(HomePage.Caption()));
}

void TGIFProperties::FormKeyDown(void*, int& key, unsigned) {
  if (key == vkEscape) Close();
}

void OpenHomePage(const std::string& text) {
  std::string address = CheckedWebAddress(text);
  if (!address.empty()) Application().Backend().OpenWebAddress(address);
}

void TGIFProperties::SpeedButton1Click(void*) {
  // A caption of seven bytes or fewer is dropped before the address check.
  if (HomePage.Caption().size() > 7) OpenHomePage(HomePage.Caption());
}

// Uses the built-in address even when the presentation brought a homepage of its own.
void TGIFProperties::Label3Click(void*) { OpenHomePage(kDefaultHomePage); }

}  // namespace pellux
