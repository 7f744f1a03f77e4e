#include "core/platform/bounded_write_back.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

namespace cod {
namespace {

class SystemWriteBackCalls : public WriteBackCalls {
 public:
  int start(int fd, uint64_t offset, uint64_t length) override {
    return sync_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
  }
  int wait(int fd, uint64_t offset, uint64_t length) override {
    // Before as well as after: a page that another flush is writing is
    // waited for, then written again if it was dirtied meanwhile.
    return sync_range(
        fd, offset, length,
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  }
  void drop(int fd, uint64_t offset, uint64_t length) override {
    ::posix_fadvise64(fd, off64_t(offset), off64_t(length), POSIX_FADV_DONTNEED);
  }
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }

 private:
  static int sync_range(int fd, uint64_t offset, uint64_t length, unsigned flags) {
    // 64-bit offsets in every build, 32-bit ones included.
    while (::sync_file_range(fd, off64_t(offset), off64_t(length), flags) != 0) {
      if (errno != EINTR) return errno;
    }
    return 0;
  }
};

// What a file system without write-back of ranges answers (a pipe, a FUSE
// file system that has no such call, an old kernel).
bool refused(int error) {
  return error == ESPIPE || error == EINVAL || error == ENOSYS;
}

}  // namespace

WriteBackCalls& system_write_back_calls() {
  static SystemWriteBackCalls calls;
  return calls;
}

int BoundedWriteBack::wrote(uint64_t bytes) {
  written_ += bytes;
  while (!off_ && written_ - started_ >= stretch_) {
    if (const int error = calls_.start(fd_, started_, stretch_)) {
      if (started_ != 0 || !refused(error)) return error;
      off_ = true;
      return 0;
    }
    started_ += stretch_;
    const uint64_t behind = in_flight_[0];
    in_flight_[0] = in_flight_[1];
    in_flight_[1] = started_;
    if (behind <= waited_) continue;
    const auto before = calls_.now();
    if (const int error = calls_.wait(fd_, waited_, behind - waited_)) return error;
    const auto took = calls_.now() - before;
    // From the last bound of a longest stretch: a large page that straddles
    // the bound of the wait before, and was left then, goes now.
    const uint64_t drop_from = waited_ - waited_ % kLongestStretch;
    calls_.drop(fd_, drop_from, behind - drop_from);
    choose_stretch(took, behind - waited_);
    waited_ = behind;
  }
  return 0;
}

// Down at once to what the disk's pace allows, up by one doubling a wait.
// A stretch begins at a multiple of its length, so that the page cache's
// large pages (naturally aligned, up to 2 MiB) lie within one stretch.
void BoundedWriteBack::choose_stretch(std::chrono::steady_clock::duration took, uint64_t bytes) {
  constexpr double kKept = 0.75;
  blocked_seconds_ = blocked_seconds_ * kKept + std::chrono::duration<double>(took).count();
  blocked_bytes_ = blocked_bytes_ * kKept + double(bytes);
  const double seconds_per_byte = blocked_seconds_ / blocked_bytes_;
  const double budget = std::chrono::duration<double>(kStretchTime).count();
  uint64_t stretch = stretch_;
  if (stretch < kLongestStretch && started_ % (2 * stretch) == 0) stretch *= 2;
  while (stretch > kShortestStretch && double(stretch) * seconds_per_byte > budget) stretch /= 2;
  stretch_ = stretch;
}

}  // namespace cod
