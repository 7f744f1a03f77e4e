// Data files given up unfinished (a cancel, a failed write) are closed on a
// thread of their own. Closing such a file is what removes it, and the
// system frees its blocks first: on some file systems that takes as long as
// the file is large (seconds for gigabytes under Wine on Linux, where the
// file's name is gone at once but the last close waits for the blocks).
// Whoever gave the file up, a window waiting to take input again, need not
// wait for that.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace cod {

// One thread, started by the first file, takes the files in turn. Owned by
// the disk that hands it files: everything handed over is closed when the
// closer is destroyed.
class BackgroundCloser {
 public:
  BackgroundCloser() = default;
  BackgroundCloser(const BackgroundCloser&) = delete;
  BackgroundCloser& operator=(const BackgroundCloser&) = delete;
  ~BackgroundCloser();

  // Closes `file`, then removes `path` in case the file system could not
  // mark the file for deletion. Where no thread can be started, at once.
  void close(HANDLE file, std::wstring path);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable handed_over_;
  std::deque<std::pair<HANDLE, std::wstring>> files_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace cod
