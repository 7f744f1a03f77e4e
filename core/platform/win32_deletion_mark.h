// The mark that has the system delete a file when its last handle closes,
// even when the process is killed, set and cleared through a handle opened
// with DELETE access.
#pragma once

#include <windows.h>

#include "core/platform/platform.h"

namespace cod {

// 0 once the mark is set (or cleared); else the system's error number for
// why the system or the file system refused it.
DWORD set_deletion_mark(DeletionMark how, HANDLE file, bool deleted);

}  // namespace cod
