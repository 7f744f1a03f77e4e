// Shows a message box that the logic describes, modally over `owner`.
#pragma once

#include <windows.h>

#include "frontend/logic/message_box_content.h"

namespace kvnopen {

// True when the user chose OK or Yes.
bool ShowMessageBox(HWND owner, const MessageBoxContent& box);

}  // namespace kvnopen
