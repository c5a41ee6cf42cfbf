#pragma once
// Which key presses produce a character, and which character: the rule the
// backends share so that "any character key" means the same everywhere.
#include <string>

#include "platform/ui/controls.h"

namespace pellux {

struct TKeyEvent {
  int key = 0;            // virtual key (VK_*, 'A'..'Z', '0'..'9')
  std::string text;       // what the toolkit says the key types
  unsigned shift = 0;     // ssShift | ssAlt | ssCtrl
  bool meta = false;
};

// The character a key press produces, or 0 when it produces none. Alt and
// Meta combinations produce none (Alt goes to the menu); Ctrl+letter gives
// its control character; Escape, Enter, Tab and Backspace give theirs.
char CharacterOf(const TKeyEvent& event);

}  // namespace pellux
