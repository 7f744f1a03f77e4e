// The disk over POSIX file descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "native.h"

namespace cod::decoder {
namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int error = errno) {
  throw DiskError("cannot " + what + " " + path + ": " + std::strerror(error));
}

class PosixInput : public InputFile {
 public:
  PosixInput(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixInput() override { ::close(fd_); }
  uint64_t size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) fail("read", path_);
    if (!S_ISREG(st.st_mode)) throw DiskError("cannot read " + path_ + ": not a file");
    return uint64_t(st.st_size);
  }
  size_t read(std::span<uint8_t> into) override {
    size_t got = 0;
    while (got < into.size()) {
      const ssize_t n = ::read(fd_, into.data() + got, into.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail("read", path_);
      if (n == 0) break;
      got += size_t(n);
    }
    return got;
  }

 private:
  int fd_;
  std::string path_;
};

class PosixOutput : public OutputFile {
 public:
  PosixOutput(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixOutput() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void write(std::span<const uint8_t> bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail("write", path_);
      bytes = bytes.subspan(size_t(n));
      written_ += uint64_t(n);
    }
    start_write_back();
  }
  void finish() override {
    // A full disk may show only here, on file systems that delay allocation.
    if (::fsync(fd_) != 0 && errno != EINVAL) fail("write", path_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("write", path_);
  }

 private:
  // Every few MiB, sets the disk writing what has come so far, so that the
  // flush in finish() has little left to wait for. Only a hint: file systems
  // without it (tmpfs) ignore it, and errors show at the flush.
  void start_write_back() {
    if (written_ - written_back_ < kWriteBackBytes) return;
    ::sync_file_range(fd_, off_t(written_back_), off_t(written_ - written_back_),
                      SYNC_FILE_RANGE_WRITE);
    written_back_ = written_;
  }
  static constexpr uint64_t kWriteBackBytes = 8 << 20;

  int fd_;
  std::string path_;
  uint64_t written_ = 0, written_back_ = 0;
};

class PosixDisk : public Disk {
 public:
  PosixDisk() {
    // mkstemp makes files only the owner may read; a data file gets the
    // permissions any new file gets.
    mode_ = ::umask(0);
    ::umask(mode_);
    mode_ = 0666 & ~mode_;
  }

  std::unique_ptr<InputFile> open_input(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("open", path);
    return std::make_unique<PosixInput>(fd, path);
  }

  std::unique_ptr<OutputFile> create_temporary(const std::string& dir, std::string& path) override {
    std::string name = dir + ".coddecode-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) fail("create a file in", dir.empty() ? std::string("the current folder") : dir);
    path = name;
    if (::fchmod(fd, mode_) != 0) {
      const int error = errno;
      ::close(fd);
      fail("create", name, error);
    }
    return std::make_unique<PosixOutput>(fd, name);
  }

  bool exists(const std::string& path) override {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }

  bool move_into_place(const std::string& from, const std::string& to, bool replace) override {
    if (replace) {
      if (::rename(from.c_str(), to.c_str()) != 0) fail("create", to);
      return true;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return true;
    }
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) fail("create", to);
    // A file system without the no-replace rename: a hard link never
    // replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) {
      if (errno == EEXIST) return false;
      fail("create", to);
    }
    ::unlink(from.c_str());
    return true;
  }

  void remove(const std::string& path) noexcept override { ::unlink(path.c_str()); }

 private:
  mode_t mode_;
};

}  // namespace

std::unique_ptr<Disk> make_native_disk() {
  return std::make_unique<PosixDisk>();
}

}  // namespace cod::decoder
