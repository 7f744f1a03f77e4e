#include "core/platform/write_back_thread.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

namespace cod {

WriteBackThread::WriteBackThread(std::unique_ptr<WriteBack> in_line)
    : in_line_(std::move(in_line)) {}

WriteBackThread::~WriteBackThread() {
  stop();
}

int WriteBackThread::wrote(uint64_t bytes) {
  // Written after the final flush began: the flush to come writes it.
  if (finished_ || quiet_) return 0;
  if (no_thread_) return in_line_->wrote(bytes);
  if (!thread_.joinable() && handed_ + bytes <= kPiece) {
    // A small file never needs the thread: its first piece is on the writer,
    // where it costs no more than a call or two.
    handed_ = taken_ = done_ = handed_ + bytes;
    const int error = in_line_->wrote(bytes);
    quiet_ = in_line_->off();
    return error;
  }
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { take_in_turn(); });
    } catch (const std::system_error&) {
      no_thread_ = true;
    } catch (const std::bad_alloc&) {
      no_thread_ = true;
    }
    if (no_thread_) return in_line_->wrote(bytes);
  }
  std::unique_lock lock(mutex_);
  if (off_) {
    quiet_ = true;
    return error_;
  }
  handed_ += bytes;
  changed_.notify_all();
  changed_.wait(lock, [&] { return error_ != 0 || off_ || handed_ - done_ <= kAhead; });
  return error_;
}

int WriteBackThread::finish() {
  if (finished_) return 0;
  finished_ = true;
  if (!no_thread_) {
    stop();
    if (error_ != 0) return error_;
    // What the thread had not taken yet, as it would have: its pages go
    // from the cache too.
    if (!off_ && !quiet_) {
      if (const int error = in_line_->wrote(handed_ - taken_)) return error;
    }
  }
  return in_line_->finish();
}

void WriteBackThread::take_in_turn() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || handed_ > taken_; });
    if (stopping_) return;
    // A piece at a time, so that a stop waits for one piece's calls at most
    // (a slow disk's stretches are short, and each may wait).
    const uint64_t bytes = std::min(handed_ - taken_, kPiece);
    taken_ += bytes;
    lock.unlock();
    const int error = in_line_->wrote(bytes);
    const bool off = in_line_->off();
    lock.lock();
    done_ = taken_;
    error_ = error;
    off_ = off;
    changed_.notify_all();
    if (error != 0 || off) return;
  }
}

void WriteBackThread::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

}  // namespace cod
