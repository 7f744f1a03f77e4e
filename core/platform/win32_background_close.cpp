/*
 * Queues files for one worker thread that closes and deletes them in turn; a single mutex guards
 * the queue, the ending flag and the thread's start.
 */
#include "core/platform/win32_background_close.h"

#include <system_error>

namespace cod {
namespace {

void close_and_remove(HANDLE file, const std::wstring& path) {
  CloseHandle(file);
  DeleteFileW(path.c_str());
}

}  // namespace

BackgroundCloser::~BackgroundCloser() {
  {
    // Released before the join: run() needs this mutex to finish.
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  handed_over_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void BackgroundCloser::close(HANDLE file, std::wstring path) {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) {
    try {
      // The new thread waits for the mutex held here, so it first looks once the file is queued.
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {  // no thread: the caller waits
      lock.unlock();
      close_and_remove(file, path);
      return;
    }
  }
  files_.emplace_back(file, std::move(path));
  lock.unlock();
  handed_over_.notify_one();
}

void BackgroundCloser::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    handed_over_.wait(lock, [this] { return ending_ || !files_.empty(); });
    // Ending alone does not stop the loop: with two files still queued, both are closed first.
    if (files_.empty()) return;
    const auto [file, path] = std::move(files_.front());
    files_.pop_front();
    // Unlocked during the slow close, so that close() can queue more meanwhile.
    lock.unlock();
    close_and_remove(file, path);
    lock.lock();
  }
}

}  // namespace cod
