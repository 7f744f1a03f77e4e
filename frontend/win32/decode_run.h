// A native run in the window: the decode goes on a worker thread while the
// window's messages keep flowing, a progress bar shows how far it got, and
// the cancel button stops it instead of ending the program.
#pragma once

#include <windows.h>

#include "frontend/logic/front_end_system.h"

namespace kvnopen {

// Runs `job` on a worker thread and returns its outcome once it ended. The
// window's inputs are disabled meanwhile; the cancel button stays.
cod::DecodeOutcome RunDecodeInWindow(HWND window, const DecodeJob& job);

// True while a run is going on.
bool DecodeRunning();

// Asks the running decode to stop; it removes what it wrote.
void CancelDecode();

}  // namespace kvnopen
