// Unmounts a file system that a test mounted, once nothing holds it: a
// process killed a moment ago, or a loop device just detached, may still
// hold it for a while (its last files are closed on a work queue, not by
// the time it is reaped). Where it stays busy, it is detached all the same,
// so that no test leaves a mount behind.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

namespace cod::fixture {

inline void unmount_when_free(const std::filesystem::path& dir) {
  for (int i = 0; i < 100; ++i) {
    if (::umount(dir.c_str()) == 0 || errno != EBUSY) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::umount2(dir.c_str(), MNT_DETACH);
}

}  // namespace cod::fixture
