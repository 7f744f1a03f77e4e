#include "core/platform/pages_ahead.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

namespace cod {
namespace {

class SystemPageCalls : public PageCalls {
 public:
  int resize(int fd, uint64_t length) override {
    // 64-bit lengths and offsets in every build, 32-bit ones included.
    while (::ftruncate64(fd, off64_t(length)) != 0) {
      if (errno != EINTR) return errno;
    }
    return 0;
  }
  int take(int fd, uint64_t offset, uint64_t length) override {
    void* map =
        ::mmap64(nullptr, size_t(length), PROT_READ | PROT_WRITE, MAP_SHARED, fd, off64_t(offset));
    if (map == MAP_FAILED) return errno;
    // Faults the pages in for writing as a write to each would, but writes
    // nothing; it answers an error where a touch of the mapping would raise
    // SIGBUS (no room left), and EINVAL where the kernel has no such advice.
    int error = 0;
    while (::madvise(map, size_t(length), MADV_POPULATE_WRITE) != 0) {
      if (errno != EINTR) {
        error = errno;
        break;
      }
    }
    // The pages stay in the file; only the mapping goes, so that the process
    // never maps more than a stretch of it.
    ::munmap(map, size_t(length));
    return error;
  }
  uint64_t room(int fd) override {
    struct statfs64 where;
    if (::fstatfs64(fd, &where) != 0) return 0;
    // A tmpfs mounted with no size has no blocks to count.
    if (where.f_blocks == 0) return UINT64_MAX;
    return uint64_t(where.f_bavail) * uint64_t(where.f_bsize);
  }
  uint64_t longest_file() override {
    struct rlimit64 limit;
    if (::getrlimit64(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM64_INFINITY)
      return UINT64_MAX;
    return uint64_t(limit.rlim_cur);
  }
};

uint64_t rounded_up(uint64_t bytes, uint64_t unit) {
  return (bytes + unit - 1) / unit * unit;
}

}  // namespace

PageCalls& system_page_calls() {
  static SystemPageCalls calls;
  return calls;
}

PagesAhead::~PagesAhead() {
  stop();
}

int PagesAhead::wrote(uint64_t bytes) {
  written_ += bytes;
  if (off_) return 0;
  if (refused_.load(std::memory_order_relaxed)) {
    off_ = true;
    return 0;
  }
  writer_at_.store(written_, std::memory_order_relaxed);
  if (written_ <= kStart) return 0;
  if (!thread_.joinable()) {
    // Started once the decode's own threads run, as the write-back's: it
    // never takes their place under a limit on threads.
    try {
      thread_ = std::thread([this] { take_in_turn(); });
    } catch (const std::system_error&) {
      off_ = true;
    } catch (const std::bad_alloc&) {
      off_ = true;
    }
    if (off_) return 0;
  }
  // Half the lead left: a few MiB more. A short file gets a short lead, so
  // that few pages are taken beyond its end.
  const uint64_t lead = std::min(kAhead, rounded_up(written_, kStretch));
  if (length_ >= written_ + lead / 2) return 0;
  // Past the limit, the system would end the process (SIGXFSZ) or refuse.
  const uint64_t length = std::min(rounded_up(written_ + lead, kStretch), calls_.longest_file());
  // Every page up to the new length may be taken from here on: where the
  // file system has no room for them all, the file's own pages come first.
  if (length <= std::max(length_, written_) || calls_.room(fd_) < length - written_ ||
      calls_.resize(fd_, length) != 0) {
    off_ = true;
    return 0;
  }
  length_ = length;
  std::lock_guard lock(mutex_);
  takeable_ = length;
  changed_.notify_all();
  return 0;
}

int PagesAhead::finish() {
  off_ = true;
  stop();
  if (length_ > written_) {
    if (const int error = calls_.resize(fd_, written_)) return error;
  }
  length_ = written_;
  return 0;
}

void PagesAhead::take_in_turn() {
  std::unique_lock lock(mutex_);
  uint64_t next = 0;  // the next stretch to take
  for (;;) {
    // Never closer to the writer than kGap whole stretches.
    const auto ahead_of_writer = [&] {
      const uint64_t at = writer_at_.load(std::memory_order_relaxed);
      next = std::max(next, at - at % kStretch + (kGap + 1) * kStretch);
      return next + kStretch <= takeable_;
    };
    changed_.wait(lock, [&] { return stopping_ || ahead_of_writer(); });
    if (stopping_) return;
    const uint64_t at = next;
    next += kStretch;
    lock.unlock();
    const int error = calls_.take(fd_, at, kStretch);
    lock.lock();
    if (error != 0) {
      refused_ = true;
      return;
    }
  }
}

void PagesAhead::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

}  // namespace cod
