// The window frmMain: its controls, and one handler per event it answers.
#pragma once

#include <windows.h>

namespace kvnopen {

// Creates the window, runs its load handler and shows it with the focus in
// the file box. Returns null when the window cannot be created.
HWND CreateMainWindow(HINSTANCE instance);

}  // namespace kvnopen
