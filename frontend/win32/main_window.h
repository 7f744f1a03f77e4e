// The window frmMain: its controls, and one handler per event it answers.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "core/disk.h"

namespace kvnopen {

// Creates the window, runs its load handler and shows it with the focus in
// the file box, or with `startup_file` in the file box and the focus in the
// password box. Returns null when the window cannot be created. The window
// works on `disk` until it is destroyed.
HWND CreateMainWindow(HINSTANCE instance, const std::optional<std::u16string>& startup_file,
                      cod::Disk& disk);

}  // namespace kvnopen
