// The disk over POSIX file descriptors.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "core/path_parts.h"
#include "core/platform/platform.h"
#include "core/platform/removal_on_signal.h"
#include "core/translation.h"

namespace cod {
namespace {

// `pattern`: what could not be done to %1, the path, with %2 for the
// system's text; translated only after the error number is taken.
[[noreturn]] void fail(const char* pattern, const std::string& path, int error = errno) {
  throw DiskError(fill(tr(pattern), {path, std::strerror(error)}), uint32_t(error));
}

FileIdentity identity_of(const struct stat& st) {
  return {uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

FileStamp stamp_of(const struct stat& st) {
  const auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  return {uint64_t(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

struct stat stat_of(int fd, const std::string& path) {
  struct stat st;
  if (::fstat(fd, &st) != 0) fail(tr_noop("cannot read %1: %2"), path);
  return st;
}

void write_all(int fd, std::span<const uint8_t> bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(tr_noop("cannot write %1: %2"), path);
    bytes = bytes.subspan(size_t(n));
  }
}

std::string folder_or_here(const std::string& dir) {
  return dir.empty() ? std::string(tr("the current folder")) : dir;
}

class PosixInput : public InputFile {
 public:
  PosixInput(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixInput() override { ::close(fd_); }
  uint64_t size() override { return uint64_t(stat_of(fd_, path_).st_size); }
  size_t read(std::span<uint8_t> into) override {
    size_t got = 0;
    while (got < into.size()) {
      const ssize_t n = ::read(fd_, into.data() + got, into.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail(tr_noop("cannot read %1: %2"), path_);
      if (n == 0) break;
      got += size_t(n);
    }
    return got;
  }
  FileIdentity identity() override { return identity_of(stat_of(fd_, path_)); }
  std::optional<FileStamp> stamp() override { return stamp_of(stat_of(fd_, path_)); }

 private:
  int fd_;
  std::string path_;
};

// Standard output as the data file's stream: nothing to name or remove.
class PosixStream : public OutputFile {
 public:
  void write(std::span<const uint8_t> bytes) override {
    write_all(STDOUT_FILENO, bytes, tr("standard output"));
  }
  void flush() override {}
  std::optional<FileIdentity> identity() override {
    struct stat st;
    if (::fstat(STDOUT_FILENO, &st) != 0) return std::nullopt;
    return identity_of(st);
  }
};

// The hidden files of data files being written: ".coddecode-" and twelve
// letters or digits. Each run holds a lock (flock) on its hidden file while
// it exists, so that a hidden file whose lock can be taken was left by a run
// that was killed.
constexpr char kHiddenPrefix[] = ".coddecode-";
constexpr size_t kHiddenLetters = 12;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

bool is_hidden_name(std::string_view name) {
  const size_t prefix = sizeof kHiddenPrefix - 1;
  if (name.size() != prefix + kHiddenLetters || !name.starts_with(kHiddenPrefix)) return false;
  for (const char c : name.substr(prefix)) {
    if (!std::memchr(kLetters, c, sizeof kLetters - 1)) return false;
  }
  return true;
}

// A hidden name in `dir` that no entry is likely to have.
std::string unused_name(const std::string& dir) {
  std::random_device seed;
  std::mt19937_64 random((uint64_t(seed()) << 32) ^ seed());
  std::string name = dir + kHiddenPrefix;
  for (size_t i = 0; i < kHiddenLetters; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

// Takes a folder's lock, waiting a moment at most: a run that holds it and
// was stopped must not stop every other run. False when it stays taken.
bool lock_folder(int fd, int how) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (::flock(fd, how | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    ::usleep(1000);
  }
  return false;
}

// Removes the hidden files in `dir` that no run holds: left by runs that were
// killed. While it looks, it holds the folder's lock, which a run takes
// shared from creating its hidden file until it holds that file's lock.
void remove_abandoned(const std::string& dir) {
  const std::string folder = dir.empty() ? "." : dir;
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  const int list_fd = ::dup(dir_fd);
  DIR* list = list_fd < 0 ? nullptr : ::fdopendir(list_fd);
  if (!list) {
    if (list_fd >= 0) ::close(list_fd);
    ::close(dir_fd);
    return;
  }
  if (lock_folder(dir_fd, LOCK_EX)) {
    while (const dirent* e = ::readdir(list)) {
      if (!is_hidden_name(e->d_name)) continue;
      const int fd = ::openat(dir_fd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat held, named;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
          ::fstatat(dir_fd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          identity_of(held) == identity_of(named)) {
        ::unlinkat(dir_fd, e->d_name, 0);
      }
      ::close(fd);
    }
  }
  ::closedir(list);
  ::close(dir_fd);  // and with it the folder's lock
}

// Holds a folder's lock shared while a hidden file is made and locked there.
class FolderHold {
 public:
  explicit FolderHold(const std::string& dir)
      : fd_(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // Without it (held too long by a cleaner that was stopped), only the
    // moment between the creation and the file's own lock is unguarded.
    if (fd_ >= 0) lock_folder(fd_, LOCK_SH);
  }
  ~FolderHold() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderHold(const FolderHold&) = delete;
  FolderHold& operator=(const FolderHold&) = delete;

 private:
  int fd_;
};

// Permission bits where the file system has none (FAT through FUSE gives
// ENOSYS, the kernel's FAT EPERM) stay as they are: setting them is best
// effort there.
bool set_mode(int fd, mode_t mode) {
  if (::fchmod(fd, mode) == 0) return true;
  return errno == ENOSYS || errno == EOPNOTSUPP || errno == ENOTSUP || errno == EPERM;
}

// The data file while it is written. Where the file system can, it has no
// name at all (O_TMPFILE) and is linked under its name when complete, so
// that not even kill -9 leaves it behind; elsewhere it has a hidden name
// that error paths and the ending signals remove, and that a later run
// removes when a kill left it (the run's lock on it is gone then).
class PosixNewFile : public NewFile {
 public:
  PosixNewFile(int fd, std::string target, std::string named)
      : fd_(fd), target_(std::move(target)), named_(std::move(named)) {}
  ~PosixNewFile() override {
    // Removed while still locked, so that no other run takes it for left.
    if (!named_.empty()) {
      ::unlink(named_.c_str());
      RemovalOnSignal::disarm();
    }
    if (fd_ >= 0) ::close(fd_);
  }
  void write(std::span<const uint8_t> bytes) override {
    flushed_ = false;
    write_all(fd_, bytes, target_);
    written_ += bytes.size();
    start_write_back();
  }
  void flush() override {
    // A full disk may show only here, on file systems that delay allocation.
    if (::fsync(fd_) != 0 && errno != EINVAL) fail(tr_noop("cannot write %1: %2"), target_);
    flushed_ = true;
  }
  std::optional<FileIdentity> identity() override { return identity_of(stat_of(fd_, target_)); }

  bool put_in_place(bool replace) override {
    if (!flushed_) flush();
    // The last look before the rename, without following links: the
    // replaced file's permission bits stay, as they would if it were written
    // over; set-id bits are not carried over to new content.
    struct stat existing;
    if (::lstat(target_.c_str(), &existing) == 0) {
      if (!replace) return false;
      if (!S_ISREG(existing.st_mode)) {
        throw DiskError(fill(tr("cannot replace %1: it is no longer a regular file"), {target_}),
                        EEXIST);
      }
      if (!set_mode(fd_, existing.st_mode & 0777)) fail(tr_noop("cannot create %1: %2"), target_);
    }
    const bool placed = named_.empty() ? link_unnamed(replace) : rename_named(replace);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && placed) fail(tr_noop("cannot write %1: %2"), target_);
    return placed;
  }

 private:
  bool link_unnamed(bool replace) {
    if (!replace) {
      if (link_to(target_)) return true;
      if (errno == EEXIST) return false;
      fail(tr_noop("cannot create %1: %2"), target_);
    }
    // A link cannot replace: link under a hidden name, then rename over. The
    // file's lock holds under that name too.
    const std::string dir = folder_of(target_);
    for (int attempt = 0;; ++attempt) {
      const std::string name = unused_name(dir);
      RemovalOnSignal::arm(name);
      if (link_to(name)) {
        named_ = name;
        return rename_named(true);
      }
      const int error = errno;
      RemovalOnSignal::disarm();
      if (error != EEXIST || attempt == 100) fail(tr_noop("cannot create %1: %2"), target_, error);
    }
  }

  bool link_to(const std::string& name) {
    if (::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    // AT_EMPTY_PATH needs a capability that /proc's link does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }

  bool rename_named(bool replace) {
    if (replace) {
      if (::rename(named_.c_str(), target_.c_str()) != 0)
        fail(tr_noop("cannot create %1: %2"), target_);
    } else if (::renameat2(AT_FDCWD, named_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) !=
               0) {
      if (errno == EEXIST) return false;
      if (errno != EINVAL && errno != ENOSYS) fail(tr_noop("cannot create %1: %2"), target_);
      // A file system without the no-replace rename: a hard link never
      // replaces either.
      if (::link(named_.c_str(), target_.c_str()) == 0) {
        ::unlink(named_.c_str());
      } else if (errno == EEXIST) {
        return false;
      } else if (!rename_over_placeholder()) {  // FAT and exFAT: no links either
        return false;
      }
    }
    named_.clear();
    RemovalOnSignal::disarm();
    return true;
  }

  // Claims the target's name with an empty file that only this run can have
  // made (O_EXCL), then renames the data file over it; the placeholder goes
  // again on failure. False when the name is taken.
  bool rename_over_placeholder() {
    const int placeholder =
        ::open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (placeholder < 0) {
      if (errno == EEXIST) return false;
      fail(tr_noop("cannot create %1: %2"), target_);
    }
    RemovalOnSignal::arm(named_, target_);
    struct stat made, there;
    const bool ours = ::fstat(placeholder, &made) == 0 && ::lstat(target_.c_str(), &there) == 0 &&
                      identity_of(made) == identity_of(there);
    ::close(placeholder);
    if (!ours) {  // someone put another file there in the meantime
      RemovalOnSignal::arm(named_);
      return false;
    }
    if (::rename(named_.c_str(), target_.c_str()) != 0) {
      const int error = errno;
      if (::lstat(target_.c_str(), &there) == 0 && identity_of(made) == identity_of(there)) {
        ::unlink(target_.c_str());
      }
      RemovalOnSignal::arm(named_);
      fail(tr_noop("cannot create %1: %2"), target_, error);
    }
    return true;
  }

  // Every few MiB, sets the disk writing what has come so far, so that the
  // flush before the file is put in place has little left to wait for. Only
  // a hint: file systems without it (tmpfs) ignore it, and errors show at
  // the flush.
  void start_write_back() {
    if (written_ - written_back_ < kWriteBackBytes) return;
    ::sync_file_range(fd_, off_t(written_back_), off_t(written_ - written_back_),
                      SYNC_FILE_RANGE_WRITE);
    written_back_ = written_;
  }
  static constexpr uint64_t kWriteBackBytes = 8 << 20;

  int fd_;
  std::string target_;
  std::string named_;  // the hidden name while it has one
  bool flushed_ = false;
  uint64_t written_ = 0, written_back_ = 0;
};

class PosixDisk : public Disk {
 public:
  explicit PosixDisk(bool unnamed_files) : unnamed_files_(unnamed_files) {
    // Hidden files are made for the owner only; a data file gets the
    // permissions any new file gets.
    mode_ = ::umask(0);
    ::umask(mode_);
    mode_ = 0666 & ~mode_;
  }

  std::unique_ptr<InputFile> open_input(const std::string& path) override {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      // A socket cannot be opened at all, nor a device without its driver:
      // they are no cipher files, as a FIFO, a folder or a device is.
      const int error = errno;
      struct stat st;
      if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        throw NotAFileError(fill(tr("%1 is not a regular file"), {path}));
      }
      fail(tr_noop("cannot open %1: %2"), path, error);
    }
    auto file = std::make_unique<PosixInput>(fd, path);
    if (!S_ISREG(stat_of(fd, path).st_mode))
      throw NotAFileError(fill(tr("%1 is not a regular file"), {path}));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file;
  }

  Entry look_up(const std::string& path) override {
    Entry entry;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return entry;
    entry.kind = S_ISREG(st.st_mode) ? EntryKind::kRegularFile : EntryKind::kOther;
    if (::stat(path.c_str(), &st) == 0) {
      entry.identity = identity_of(st);
      if (S_ISREG(st.st_mode)) {
        entry.stamp = stamp_of(st);
        entry.read_only = (st.st_mode & 0222) == 0;
      }
    }
    return entry;
  }

  std::unique_ptr<NewFile> create_beside(const std::string& target) override {
    const std::string dir = folder_of(target);
    if (cleaned_.insert(dir).second) remove_abandoned(dir);
    if (unnamed_files_) {
      const int fd =
          ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      if (fd >= 0) {
        // Held under the hidden name that replacing may link it to.
        ::flock(fd, LOCK_EX);
        return std::make_unique<PosixNewFile>(fd, target, std::string());
      }
      // Only a file system without unnamed files falls back to a named one.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        fail(tr_noop("cannot create a file in %1: %2"), folder_or_here(dir));
      }
    }
    // The signals remove the name from before the file exists, and no other
    // run looks for left files until this one holds its lock.
    const FolderHold hold(dir);
    for (int attempt = 0;; ++attempt) {
      const std::string name = unused_name(dir);
      RemovalOnSignal::arm(name);
      const int fd =
          ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        ::flock(fd, LOCK_EX);
        auto file = std::make_unique<PosixNewFile>(fd, target, name);
        if (!set_mode(fd, mode_)) fail(tr_noop("cannot create %1: %2"), target);
        return file;
      }
      const int error = errno;
      RemovalOnSignal::disarm();
      if (error != EEXIST || attempt == 100)
        fail(tr_noop("cannot create a file in %1: %2"), folder_or_here(dir), error);
    }
  }

  void check_file(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) fail(tr_noop("cannot find %1: %2"), path);
    if (S_ISDIR(st.st_mode)) fail(tr_noop("cannot find %1: %2"), path, ENOENT);
  }

  // POSIX has no share modes: any file may be written while it is read.
  std::unique_ptr<InputFile> open_input_shared(const std::string& path) override {
    return open_input(path);
  }

  void copy_over(const std::string& from, const std::string& to) override {
    const std::unique_ptr<InputFile> input = open_input(from);
    struct stat st;
    // A read-only file there is made writable to be written over.
    if (::stat(to.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR) &&
        ::chmod(to.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) {
      fail(tr_noop("cannot create %1: %2"), to);
    }
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) fail(tr_noop("cannot create %1: %2"), to);
    try {
      std::vector<uint8_t> block(1 << 20);
      while (const size_t n = input->read(block)) write_all(fd, std::span(block).first(n), to);
    } catch (...) {
      ::close(fd);
      throw;
    }
    if (::close(fd) != 0) fail(tr_noop("cannot write %1: %2"), to);
  }

  void remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) fail(tr_noop("cannot remove %1: %2"), path);
  }

  void make_folder(const std::string& path) override {
    if (::mkdir(path.c_str(), 0777) == 0) return;
    const int error = errno;
    struct stat st;
    if (error == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    fail(tr_noop("cannot make the folder %1: %2"), path, error);
  }

 private:
  bool unnamed_files_;
  mode_t mode_;
  std::set<std::string> cleaned_;  // folders whose left hidden files are gone
};

}  // namespace

std::unique_ptr<Disk> make_platform_disk() {
  // An unnamed file needs a way to name it later: its link in /proc.
  return make_linux_disk(::access("/proc/self/fd", F_OK) == 0);
}

std::unique_ptr<Disk> make_linux_disk(bool unnamed_files) {
  return std::make_unique<PosixDisk>(unnamed_files);
}

std::unique_ptr<OutputFile> make_standard_output() {
  return std::make_unique<PosixStream>();
}

}  // namespace cod
