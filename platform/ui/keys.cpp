/*
 * Maps a key event to one character: modifiers decide first, then four named keys, then the
 * toolkit's text.
 */
#include "platform/ui/keys.h"

namespace pellux {

char CharacterOf(const TKeyEvent& e) {
  if (e.meta || (e.shift & ssAlt)) return 0;
  if (e.shift & ssCtrl) {
    // Ctrl+C: 67 - 65 + 1 = 3.
    if (e.key >= 'A' && e.key <= 'Z') return static_cast<char>(e.key - 'A' + 1);
    return 0;
  }
  switch (e.key) {
    case vkEscape: return 27;
    case vkReturn: return 13;
    case vkTab: return 9;
    case vkBack: return 8;
    default: break;
  }
  if (!e.text.empty()) return e.text[0];
  return 0;
}

}  // namespace pellux
