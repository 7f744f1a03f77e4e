// A new file's write-back on a thread of its own beside the file's writer.
// Handing a stretch to the disk is work on the calling thread: the file
// system maps its blocks (ext4, XFS) or checksums every page (btrfs) before
// the disk sees any of it, and a wait may follow. Left on the writer, that
// work comes between its writes; here the writer only says how far it got
// and goes on, at most kAhead bytes beyond what the thread has handed on, so
// that the page cache holds at most that much more of the file than before.
//
// The thread starts once the file is longer than a piece, when the decode's
// own threads are running, so that it never takes their place under a limit
// on threads, and a small file never starts one; where the system gives
// none, the write-back runs on the writer as before.
// An error of the write-back comes back from the next call, and from
// finish() before the final flush, so that none is lost. Once the in-line
// write-back is off (a file system that refused it), nothing more is handed
// on and the thread ends.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "core/platform/posix_disk.h"

namespace cod {

class WriteBackThread : public WriteBack {
 public:
  explicit WriteBackThread(std::unique_ptr<WriteBack> in_line);
  ~WriteBackThread() override;
  WriteBackThread(const WriteBackThread&) = delete;
  WriteBackThread& operator=(const WriteBackThread&) = delete;

  int wrote(uint64_t bytes) override;
  int finish() override;

  // Two of the longest stretches: the writer writes one while the thread
  // hands on the one before.
  static constexpr uint64_t kAhead = 16 << 20;
  // What the thread hands on at a time.
  static constexpr uint64_t kPiece = 1 << 20;

 private:
  void take_in_turn();
  // Stops the thread once the call it is in has returned.
  void stop();

  std::unique_ptr<WriteBack> in_line_;
  bool no_thread_ = false;  // the system gave none: in_line_ on the writer
  bool finished_ = false;
  bool quiet_ = false;  // the writer saw write-back off: nothing more to hand on
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t handed_ = 0;  // bytes the writer wrote
  uint64_t taken_ = 0;   // of those, bytes the thread took
  uint64_t done_ = 0;    // and handed on
  int error_ = 0;
  bool off_ = false;  // the thread saw write-back off, and ended
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace cod
