#include "platform/x11/fltk_options.h"

#include <FL/Fl.H>

namespace pellux {

namespace {
// The option table and its "already read" mark are private members of the
// toolkit's class. Naming them in an explicit instantiation is allowed
// (access is not checked there); the friends it defines hand out their
// addresses.
unsigned char* optionValues();
unsigned char* optionsReadMark();

template <unsigned char* Values, unsigned char* ReadMark>
struct OptionStorage {
  friend unsigned char* optionValues() { return Values; }
  friend unsigned char* optionsReadMark() { return ReadMark; }
};
template struct OptionStorage<Fl::options_, &Fl::options_read_>;
}  // namespace

void UseDefaultToolkitOptions() {
  unsigned char* values = optionValues();
  values[Fl::OPTION_ARROW_FOCUS] = 0;
  values[Fl::OPTION_VISIBLE_FOCUS] = 1;
  values[Fl::OPTION_DND_TEXT] = 1;
  values[Fl::OPTION_SHOW_TOOLTIPS] = 1;
  values[Fl::OPTION_FNFC_USES_GTK] = 1;
  *optionsReadMark() = 1;
}

}  // namespace pellux
