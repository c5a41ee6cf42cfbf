#pragma once
// The toolkit's global options without its preference files.
//
// FLTK 1.3 loads its options from a system-wide and a per-user preference
// file the first time any option is asked for (keyboard navigation and
// tooltips ask at once), and writes both files back, creating folders on
// the way; setting an option asks first. The viewer reads and writes no
// settings, so before any widget exists the options are stored as already
// read, with the toolkit's documented defaults.
namespace pellux {

void UseDefaultToolkitOptions();

}  // namespace pellux
