#pragma once
// A close request on the main window (a window manager's close button, a
// desktop's "end task") ends the program also while a modal dialog runs or
// a menu is dropped: the toolkit itself drops close requests then.
namespace pellux {

// Installs the toolkit's event dispatch that routes them; once, on the GUI
// thread.
void EndProgramOnMainWindowClose();

}  // namespace pellux
