#include "platform/x11/xlib_lost_display.h"

#include <string>

#include "platform/core/sudden_end.h"
#include "platform/ui/application.h"

namespace pellux {

int EndOnLostDisplay(Display*) {
  std::string name = Application().Identity().Name;
  if (name.empty()) name = Application().Title();
  EndSuddenly(name + ": the connection to the display was lost", 1);
}

}  // namespace pellux
