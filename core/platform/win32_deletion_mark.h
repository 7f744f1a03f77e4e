// The mark that has the system delete a file when its last handle closes,
// even when the process is killed, set and cleared through a handle opened
// with DELETE access.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "core/platform/platform.h"

namespace cod {

// 0 once the mark is set (or cleared); else the system's error number for
// why the system or the file system refused it.
DWORD set_deletion_mark(DeletionMark how, HANDLE file, bool deleted);

// Sets or clears the mark on a data file being written, as set_deletion_mark
// does. The Win32 disk's seam: a program's disk calls the system, and the
// disk's check hands one that refuses some calls, as a file system may.
using DeletionMarker = std::function<DWORD(HANDLE file, bool deleted)>;
std::unique_ptr<Disk> make_win32_disk(DeletionMarker marker);

}  // namespace cod
