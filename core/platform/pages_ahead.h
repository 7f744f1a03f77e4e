// Takes a new file's pages on a thread of its own, ahead of the file's
// writer, on a file system whose only store is the page cache (tmpfs).
// There each 4 KiB written is a fresh page that the kernel finds, clears,
// charges and puts on its lists, all within the write and under the file's
// lock: that, not the copy, is most of the writer's time. A page that a
// mapping of the file faults in is taken without that lock, so a thread
// that takes them a few MiB ahead leaves the writer little but the copy.
//
// A page can be mapped only within the file's length: the writer makes the
// file longer than what it wrote, a few MiB at a time, and finish() gives it
// back its written length. Pages taken beyond the file's end would take the
// room that its own last pages need, so the file is lengthened only where
// the file system has room for all the pages it may take ahead, and never
// beyond the process's limit on a file's size. The writer still writes every
// byte itself, so a full file system still fails its write. Where a call is
// refused (a kernel without the advice, a limit on memory or address space,
// no room left), the thread stops and the file is written as if it had never
// started.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/platform/posix_disk.h"

namespace cod {

// The system calls, behind a seam so that tests can refuse them.
class PageCalls {
 public:
  virtual ~PageCalls() = default;
  // Sets the file's length: 0 or an errno.
  virtual int resize(int fd, uint64_t length) = 0;
  // Has the page cache hold the file's pages of [offset, offset + length),
  // which lies within the file, leaving what they hold as it is: 0 or an
  // errno.
  virtual int take(int fd, uint64_t offset, uint64_t length) = 0;
  // The bytes of new pages that the file system still has room for
  // (UINT64_MAX where it sets no bound); 0 where it cannot tell.
  virtual uint64_t room(int fd) = 0;
  // The longest file that the process may make (UINT64_MAX: no limit).
  virtual uint64_t longest_file() = 0;
};

PageCalls& system_page_calls();

class PagesAhead : public WriteBack {
 public:
  // `fd` must be open for reading and writing: a mapping for writing needs
  // both.
  explicit PagesAhead(int fd, PageCalls& calls = system_page_calls()) : fd_(fd), calls_(calls) {}
  ~PagesAhead() override;
  PagesAhead(const PagesAhead&) = delete;
  PagesAhead& operator=(const PagesAhead&) = delete;

  int wrote(uint64_t bytes) override;
  // Stops the thread and gives the file its written length: 0, or the errno
  // of the call that could not.
  int finish() override;

  // A file no longer than this never starts the thread: its pages cost less
  // than starting one.
  static constexpr uint64_t kStart = 1 << 20;
  // What the thread maps and takes at a time, at a multiple of its length.
  static constexpr uint64_t kStretch = 2 << 20;
  // How far beyond what was written the file reaches at most (a stretch
  // more while it is rounded): as far as the thread may take pages.
  static constexpr uint64_t kAhead = 16 << 20;
  // Whole stretches left between the writer and the thread once the writer
  // has caught up. The thread takes a stretch at about two thirds of the
  // writer's pace; begun closer, it is overtaken within the stretch, and the
  // two take the same pages, one of them for nothing (on this kind of VM,
  // 1 GiB: 0.83 of cp with two, 0.88 with none, 15 rounds).
  static constexpr uint64_t kGap = 2;

 private:
  void take_in_turn();
  void stop();

  const int fd_;
  PageCalls& calls_;
  // The writer's own.
  uint64_t written_ = 0;
  uint64_t length_ = 0;  // as set last; the file is as long as written_ where that is more
  bool off_ = false;     // finished, refused, or no thread to be had
  // Shared with the thread.
  std::atomic<uint64_t> writer_at_{0};  // written_, for the thread to keep out of its way
  std::atomic<bool> refused_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t takeable_ = 0;  // length_, under mutex_
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace cod
