// The disk over POSIX file descriptors: see posix_disk.h.
#include "core/platform/posix_disk.h"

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
#include <utility>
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

// A hidden name that no entry in a folder is likely to have.
std::string unused_name() {
  std::random_device seed;
  std::mt19937_64 random((uint64_t(seed()) << 32) ^ seed());
  std::string name = kHiddenPrefix;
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

// The data file while it is written. Where the system can, it has no name
// at all (Linux's O_TMPFILE) and is linked under its name when complete, so
// that not even kill -9 leaves it behind; elsewhere it has a hidden name
// that error paths and the ending signals remove, and that a later run
// removes when a kill left it (the run's lock on it is gone then). It holds
// its folder open, so that the hidden file goes even when the folder is
// renamed meanwhile.
class PosixNewFile : public NewFile {
 public:
  PosixNewFile(int fd, int folder, std::string target, std::string hidden,
               RemovalOnSignal::Guard guard, std::shared_ptr<PosixDiskExtras> extras)
      : fd_(fd),
        folder_(folder),
        target_(std::move(target)),
        hidden_(std::move(hidden)),
        guard_(std::move(guard)),
        extras_(std::move(extras)) {}
  ~PosixNewFile() override {
    // Its write-back may still be using the descriptor.
    write_back_.reset();
    // Removed while still locked, so that no other run takes it for left.
    if (!hidden_.empty()) ::unlinkat(folder_, hidden_.c_str(), 0);
    guard_ = {};
    if (fd_ >= 0) ::close(fd_);
    ::close(folder_);
  }
  void write(std::span<const uint8_t> bytes) override {
    flushed_ = false;
    write_all(fd_, bytes, target_);
    if (const int error = write_back_ ? write_back_->wrote(bytes.size()) : 0)
      fail(tr_noop("cannot write %1: %2"), target_, error);
  }
  void flush() override {
    if (const int error = write_back_ ? write_back_->finish() : 0)
      fail(tr_noop("cannot write %1: %2"), target_, error);
    // A full disk may show only here, on file systems that delay allocation.
    if (::fsync(fd_) != 0 && errno != EINVAL) fail(tr_noop("cannot write %1: %2"), target_);
    flushed_ = true;
  }
  std::optional<FileIdentity> identity() override { return identity_of(stat_of(fd_, target_)); }

  bool put_in_place(bool replace) override {
    if (!flushed_) flush();
    // From here on, a signal removes the target's name while it leads to
    // this file: it may be put there at any moment of the calls below.
    guard_.set_target(last_component(target_), identity_of(stat_of(fd_, target_)));
    // Runs that put files into this folder do it one at a time: a run
    // without -f never replaces what another run has just put there.
    {
      const FolderLock lock(folder_);
      // The last look before the rename, without following links: the
      // replaced file's permission bits stay, as they would if it were
      // written over; set-id bits are not carried over to new content.
      struct stat existing;
      if (::lstat(target_.c_str(), &existing) == 0) {
        if (!replace) return false;
        if (!S_ISREG(existing.st_mode)) {
          throw DiskError(fill(tr("cannot replace %1: it is no longer a regular file"), {target_}),
                          EEXIST);
        }
        if (!set_mode(fd_, existing.st_mode & 0777)) fail(tr_noop("cannot create %1: %2"), target_);
      }
      if (!(hidden_.empty() ? link_unnamed(replace) : rename_named(replace))) return false;
    }
    // The rename is on the disk only once the folder is: until then a crash
    // may bring back what stood there before.
    if (::fsync(folder_) != 0 && errno != EINVAL) fail(tr_noop("cannot write %1: %2"), target_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(tr_noop("cannot write %1: %2"), target_);
    return true;
  }

 private:
  // The folder's lock for the moment of putting a file in place, waited for
  // a moment at most (see lock_folder).
  class FolderLock {
   public:
    explicit FolderLock(int folder) : folder_(folder), held_(lock_folder(folder, LOCK_EX)) {}
    ~FolderLock() {
      if (held_) ::flock(folder_, LOCK_UN);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

   private:
    int folder_;
    bool held_;
  };

  std::string hidden_path() const { return joined_path(folder_of(target_), hidden_); }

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
      const std::string name = unused_name();
      guard_.set_hidden(name);
      if (link_to(joined_path(dir, name))) {
        hidden_ = name;
        return rename_named(true);
      }
      const int error = errno;
      guard_.clear_hidden();
      if (error != EEXIST || attempt == 100) fail(tr_noop("cannot create %1: %2"), target_, error);
    }
  }

  bool link_to(const std::string& name) { return extras_->name_unnamed(fd_, name.c_str()); }

  // Called with the folder's lock held and the target seen free, unless
  // `replace`.
  bool rename_named(bool replace) {
    const std::string named = hidden_path();
    if (replace) {
      if (::rename(named.c_str(), target_.c_str()) != 0)
        fail(tr_noop("cannot create %1: %2"), target_);
    } else if (extras_->rename_no_replace(named.c_str(), target_.c_str()) != 0) {
      if (errno == EEXIST) return false;
      if (errno != EINVAL && errno != ENOSYS) fail(tr_noop("cannot create %1: %2"), target_);
      // A file system without the no-replace rename: a hard link never
      // replaces either.
      if (::link(named.c_str(), target_.c_str()) == 0) {
        ::unlink(named.c_str());
      } else if (errno == EEXIST) {
        return false;
      } else if (::rename(named.c_str(), target_.c_str()) != 0) {
        // FAT and exFAT have no links either: the target was seen free under
        // the folder's lock, which every run takes to put a file there, and
        // another program would have to make it in the moment since.
        fail(tr_noop("cannot create %1: %2"), target_);
      }
    }
    hidden_.clear();
    guard_.clear_hidden();
    return true;
  }

  int fd_;
  int folder_;
  std::string target_;
  std::string hidden_;  // the hidden name in the folder while it has one
  RemovalOnSignal::Guard guard_;
  bool flushed_ = false;
  // Shared with the disk: a file may outlive the disk that made it.
  std::shared_ptr<PosixDiskExtras> extras_;
  std::unique_ptr<WriteBack> write_back_ = extras_->write_back(fd_);
};

class PosixDisk : public Disk {
 public:
  // Hidden files are made for the owner only; a data file gets the
  // settings' mode once complete.
  PosixDisk(const PosixDiskSettings& settings, std::unique_ptr<PosixDiskExtras> extras)
      : settings_(settings),
        extras_(extras ? std::move(extras) : std::make_unique<PosixDiskExtras>()) {}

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
    Descriptor folder(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0) fail(tr_noop("cannot create a file in %1: %2"), folder_or_here(dir));
    RemovalOnSignal::Guard guard =
        settings_.removals ? settings_.removals->guard(folder.fd) : RemovalOnSignal::Guard();
    if (const int fd = extras_->open_unnamed(folder.fd); fd >= 0) {
      // Held under the hidden name that replacing may link it to.
      ::flock(fd, LOCK_EX);
      auto file = std::make_unique<PosixNewFile>(fd, folder.release(), target, std::string(),
                                                 std::move(guard), extras_);
      if (!set_mode(fd, mode_t(settings_.new_file_mode)))
        fail(tr_noop("cannot create %1: %2"), target);
      return file;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      // Only a file system without unnamed files falls back to a named one.
      fail(tr_noop("cannot create a file in %1: %2"), folder_or_here(dir));
    }
    // The signals remove the name from before the file exists, and no other
    // run looks for left files until this one holds its lock.
    const FolderHold hold(dir);
    for (int attempt = 0;; ++attempt) {
      const std::string name = unused_name();
      guard.set_hidden(name);
      const int fd = ::openat(folder.fd, name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        ::flock(fd, LOCK_EX);
        auto file = std::make_unique<PosixNewFile>(fd, folder.release(), target, name,
                                                   std::move(guard), extras_);
        if (!set_mode(fd, mode_t(settings_.new_file_mode)))
          fail(tr_noop("cannot create %1: %2"), target);
        return file;
      }
      const int error = errno;
      guard.clear_hidden();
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
  // A descriptor closed unless handed on.
  struct Descriptor {
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
      if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int release() { return std::exchange(fd, -1); }
    int fd;
  };

  PosixDiskSettings settings_;
  std::shared_ptr<PosixDiskExtras> extras_;
  std::set<std::string> cleaned_;  // folders whose left hidden files are gone
};

}  // namespace

int PosixDiskExtras::open_unnamed(int) {
  errno = EOPNOTSUPP;
  return -1;
}

bool PosixDiskExtras::name_unnamed(int, const char*) {
  errno = ENOSYS;
  return false;
}

int PosixDiskExtras::rename_no_replace(const char*, const char*) {
  errno = ENOSYS;
  return -1;
}

std::unique_ptr<WriteBack> PosixDiskExtras::write_back(int) {
  return nullptr;
}

std::unique_ptr<Disk> make_posix_disk(const PosixDiskSettings& settings,
                                      std::unique_ptr<PosixDiskExtras> extras) {
  return std::make_unique<PosixDisk>(settings, std::move(extras));
}

std::unique_ptr<OutputFile> make_standard_output() {
  return std::make_unique<PosixStream>();
}

}  // namespace cod
