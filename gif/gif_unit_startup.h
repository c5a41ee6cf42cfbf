#pragma once
// Start-up and shutdown of the GIF unit, called explicitly by the program
// entry (never through the order of static initialisers).
#include <functional>
#include <string>

namespace pellux {

// Registers the picture class for "GIF" ("GIF Image") and the clipboard
// format "GIF Image", and reads the screen depth. Safe to call again.
void InitializeGIFUnit();
// Unregisters the picture class and the clipboard format.
void FinalizeGIFUnit();

// True when the screen has 8 bits per pixel or fewer (read at start-up).
bool LowColorDisplay();

// Clipboard format names and their numbers (from 0xC000), our own registry:
// the same name always gives the same number; 0 for an empty name.
unsigned RegisterClipboardFormat(const std::string& name);
std::string ClipboardFormatName(unsigned format);
// The number registered for "GIF Image" at start-up; 0 before.
unsigned GIFClipboardFormat();

// What the waits of a painter that runs inside the draw do between their
// sleeps: the GUI-thread requests always, then this pump (the program
// entry sets it to the application's message handling).
void SetGIFMessagePump(std::function<void()> pump);
void PumpGIFMessages();

}  // namespace pellux
