// Keeps a new file's unwritten pages to a few stretches while it is written
// at its end. Left alone, Linux lets a fast writer fill the page cache with
// the whole file: every page is a fresh one that the kernel must find and
// clear, which on these machines costs more than the copy itself, and the
// user's cached files are pushed out. So each stretch just written is handed
// to the disk at once, the writer then waits for the stretch two behind it
// and drops those pages, now clean: the writes go on reusing a few MiB.
//
// A wait takes the file's write-back error for itself (the final fsync
// would no longer see it), so a failed wait is a failed write. A file system
// that refuses the first call has write-back turned off for that file; the
// final fsync then does it all.
#pragma once

#include <chrono>
#include <cstdint>

namespace cod {

// The system calls, behind a seam so that tests can fail them.
class WriteBackCalls {
 public:
  virtual ~WriteBackCalls() = default;
  // Sets the disk writing [offset, offset + length): 0 or an errno.
  virtual int start(int fd, uint64_t offset, uint64_t length) = 0;
  // Waits until [offset, offset + length) is on the disk: 0 or an errno.
  virtual int wait(int fd, uint64_t offset, uint64_t length) = 0;
  // Drops those pages from the page cache, where they are clean: a hint.
  virtual void drop(int fd, uint64_t offset, uint64_t length) = 0;
  virtual std::chrono::steady_clock::time_point now() = 0;
};

WriteBackCalls& system_write_back_calls();

class BoundedWriteBack {
 public:
  explicit BoundedWriteBack(int fd, WriteBackCalls& calls = system_write_back_calls())
      : fd_(fd), calls_(calls) {}

  // After `bytes` more bytes were written at the file's end: 0, or the
  // system's error number when writing earlier bytes to the disk failed.
  int wrote(uint64_t bytes);
  // The file system refused the first call: the rest do nothing.
  bool off() const { return off_; }

  // A stretch takes at most this much; less on a slow disk, so that the
  // writer never has more than about a third of a second of the disk's time
  // in flight: an interrupted run waits for that before it ends, because the
  // kernel frees no page while the disk writes it. The first stretches are
  // the shortest, until the waits show the disk to be fast.
  static constexpr uint64_t kLongestStretch = 8 << 20;
  static constexpr uint64_t kShortestStretch = 256 << 10;
  // A stretch is as long as the disk writes in this time, as far as the
  // recent waits tell.
  static constexpr std::chrono::milliseconds kStretchTime{100};

 private:
  int fd_;
  WriteBackCalls& calls_;
  bool off_ = false;
  uint64_t written_ = 0;
  uint64_t started_ = 0;  // handed to the disk: [0, started_)
  uint64_t waited_ = 0;   // on the disk and dropped: [0, waited_)
  // The ends of the last two stretches started, the older first.
  uint64_t in_flight_[2] = {0, 0};
  uint64_t stretch_ = kShortestStretch;
  // The recent waits, the older ones counting less: a disk (or a limit on
  // it) may finish its writes in bursts, so that one wait takes nothing and
  // the next twice the time.
  double blocked_seconds_ = 0;
  double blocked_bytes_ = 0;
  void choose_stretch(std::chrono::steady_clock::duration took, uint64_t bytes);
};

}  // namespace cod
