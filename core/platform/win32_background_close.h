// Data files given up unfinished (a cancel, a failed write) are closed on a
// thread of their own. Closing such a file is what removes it, and the
// system frees its blocks first: on some file systems that takes as long as
// the file is large (seconds for gigabytes under Wine on Linux, where the
// file's name is gone at once but the last close waits for the blocks).
// Whoever gave the file up, a window waiting to take input again, need not
// wait for that.
#pragma once

#include <windows.h>

#include <string>

namespace cod {

// Closes `file`, then removes `path` in case the file system could not mark
// the file for deletion. Everything handed over is closed before the
// program ends.
void close_in_background(HANDLE file, std::wstring path);

}  // namespace cod
