// The window frmMain: its controls, and one handler per event it answers.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace kvnopen {

// Creates the window, runs its load handler and shows it with the focus in
// the file box, or with `startup_file` in the file box and the focus in the
// password box. Returns null when the window cannot be created.
HWND CreateMainWindow(HINSTANCE instance, const std::optional<std::u16string>& startup_file);

}  // namespace kvnopen
