// FLTK backend.
