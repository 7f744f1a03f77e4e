// The disk over POSIX alone (open, write, fsync, rename, link, flock,
// fstatat), and the seam where a system's own calls make it better: a data
// file with no name until it is complete, a rename that never replaces,
// write-back while the file is written. Linux's are in linux_disk_extras.cpp;
// a build without them (COD_LINUX_DISK_EXTRAS=OFF, or another system) has the
// portable forms, which keep every promise but the one about kill -9: there a
// killed run's hidden file stays until the next run into its folder.
#pragma once

#include <cstdint>
#include <memory>

#include "core/disk.h"
#include "core/platform/platform.h"

namespace cod {

// What a new file's writer calls after each write at the file's end.
class WriteBack {
 public:
  virtual ~WriteBack() = default;
  // After `bytes` more bytes were written: 0, or the system's error number
  // when writing earlier bytes to the disk failed.
  virtual int wrote(uint64_t bytes) = 0;
  // Before the final flush, with every write made: the same, for what
  // failed since the last call.
  virtual int finish() { return 0; }
  // True once the file system refused write-back for this file: from then
  // on the calls do nothing, and need not be made.
  virtual bool off() const { return false; }
};

// Each call fails with the errno of a system that lacks it unless a system
// gives its own.
class PosixDiskExtras {
 public:
  virtual ~PosixDiskExtras() = default;
  // A new file in the folder with no name at all, for writing: its
  // descriptor, or -1 with errno (EOPNOTSUPP where the file system has none).
  virtual int open_unnamed(int folder);
  // Gives the file that open_unnamed made the name `path`, never replacing:
  // false with errno when it cannot.
  virtual bool name_unnamed(int fd, const char* path);
  // rename() that fails with EEXIST instead of replacing: 0, or -1 with errno
  // (EINVAL or ENOSYS where the system or the file system has none).
  virtual int rename_no_replace(const char* from, const char* to);
  // For the file being written at `fd`; none: the final fsync does it all.
  virtual std::unique_ptr<WriteBack> write_back(int fd);
};

std::unique_ptr<Disk> make_posix_disk(const PosixDiskSettings& settings,
                                      std::unique_ptr<PosixDiskExtras> extras);

// With Linux's extras (linux_disk_extras.cpp). `unnamed_files`: data files
// have no name until complete (O_TMPFILE); the named temporary file is the
// fallback where the file system lacks them.
std::unique_ptr<Disk> make_linux_disk(bool unnamed_files, const PosixDiskSettings& settings = {});

}  // namespace cod
