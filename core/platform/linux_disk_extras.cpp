// Linux's calls for the POSIX disk's new files: a data file with no name
// until complete (O_TMPFILE, named through linkat or its link in /proc), the
// rename that never replaces (renameat2), and bounded write-back while it is
// written (sync_file_range, in bounded_write_back.cpp, on a thread of its
// own: write_back_thread.cpp); on tmpfs, its pages taken ahead of the writer
// instead (pages_ahead.cpp).
#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/platform/bounded_write_back.h"
#include "core/platform/pages_ahead.h"
#include "core/platform/posix_disk.h"
#include "core/platform/write_back_thread.h"

namespace cod {
namespace {

class BoundedFileWriteBack : public WriteBack {
 public:
  explicit BoundedFileWriteBack(int fd) : bounded_(fd) {}
  int wrote(uint64_t bytes) override { return bounded_.wrote(bytes); }
  bool off() const override { return bounded_.off(); }

 private:
  BoundedWriteBack bounded_;
};

class LinuxDiskExtras : public PosixDiskExtras {
 public:
  explicit LinuxDiskExtras(bool unnamed_files) : unnamed_files_(unnamed_files) {}

  int open_unnamed(int folder) override {
    if (!unnamed_files_) return PosixDiskExtras::open_unnamed(folder);
    // For reading too, so that its pages can be mapped (pages_ahead.h).
    return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  }

  bool name_unnamed(int fd, const char* path) override {
    if (::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    // AT_EMPTY_PATH needs a capability that /proc's link does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0;
  }

  int rename_no_replace(const char* from, const char* to) override {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
  }

  std::unique_ptr<WriteBack> write_back(int fd) override {
    // The page cache is the only store of tmpfs and ramfs: their files have
    // no write-back, and a thread handing stretches on would only take the
    // writer's core from it now and then. On tmpfs a thread takes the pages
    // ahead of the writer instead, where the descriptor can be mapped for
    // writing (the named file of a folder without unnamed ones cannot).
    struct statfs where;
    if (::fstatfs(fd, &where) == 0) {
      // f_type is a signed word of the platform's own width; the magic
      // numbers are positive 32-bit values.
      const auto type = static_cast<unsigned long>(where.f_type);
      if (type == TMPFS_MAGIC) {
        if ((::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) return nullptr;
        return std::make_unique<PagesAhead>(fd);
      }
      if (type == RAMFS_MAGIC) return nullptr;
    }
    return std::make_unique<WriteBackThread>(std::make_unique<BoundedFileWriteBack>(fd));
  }

 private:
  bool unnamed_files_;
};

}  // namespace

std::unique_ptr<Disk> make_linux_disk(bool unnamed_files, const PosixDiskSettings& settings) {
  return make_posix_disk(settings, std::make_unique<LinuxDiskExtras>(unnamed_files));
}

std::unique_ptr<Disk> make_platform_disk(const PosixDiskSettings& settings) {
  // An unnamed file needs a way to name it later: its link in /proc.
  return make_linux_disk(::access("/proc/self/fd", F_OK) == 0, settings);
}

}  // namespace cod
