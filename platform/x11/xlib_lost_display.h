#pragma once
// What happens when the connection to the X server breaks (the server ended
// or the network went): nothing can be shown or asked any more, so the
// process ends at once, with the clean-up of a sudden end (sounds stopped,
// private folders removed) and status 1.
#include <X11/Xlib.h>

namespace pellux {

// The client library's I/O error handler for every connection of the
// process; it does not return.
int EndOnLostDisplay(Display* display);

}  // namespace pellux
