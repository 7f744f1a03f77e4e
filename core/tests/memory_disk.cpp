/*
 * Keeps a disk in maps and sets, so that a test can set up files and faults beforehand and look at
 * the result afterwards. A new file grows in `pending` and moves to `files` when put in place; a
 * writer destroyed before that takes its entry with it. Readers work on the stored bytes
 * themselves, so a change injected during reading also alters the file on the disk. Readers and
 * writers refer back to the disk's own data, so the disk must outlive them.
 */
#include "core/tests/memory_disk.h"

#include <algorithm>
#include <cerrno>

namespace cod::test_support {
namespace {

// Keeps the slash, to match the form of the names in `folders`: "a/b.cod" gives "a/", and "b.cod"
// gives "", the current folder.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The fault settings are copied at the open, so setting them on the disk later does not affect a
// reader already made, and each reader goes through its own change once. The bytes are held by
// reference: the file must stay in the map as long as the reader is used.
class MemoryInput : public InputFile {
 public:
  MemoryInput(MemoryDisk& disk, const std::string& path)
      : bytes_(disk.files.at(path)),
        identity_(disk.identity_of(path)),
        fail_after_(disk.fail_read_after),
        stamp_(disk.stamp_of(path)),
        resize_(disk.input_resized),
        rewrite_after_(disk.input_rewritten_after) {}
  uint64_t size() override {
    apply_resize();
    return bytes_.size();
  }
  size_t read(std::span<uint8_t> into) override {
    // Set before the resize is considered, so that a change after 0 bytes happens at the first
    // read, while a size() call before it still gives the old size.
    read_ = true;
    apply_resize();
    // The inner minimum keeps the subtraction from wrapping when the file has shrunk below the
    // position: at position 100 of 40 bytes, 40 - 40 gives 0, the end of the file.
    const size_t n = std::min(into.size(), bytes_.size() - std::min(position_, bytes_.size()));
    // Reading exactly up to the limit succeeds. With a limit of 10 and position 8, 2 bytes are
    // read but 3 throw, and then nothing is copied and the position stays.
    if (fail_after_ && position_ + n > *fail_after_) throw DiskError("read failed");
    std::copy_n(bytes_.begin() + ptrdiff_t(position_), n, into.begin());
    position_ += n;
    return n;
  }
  FileIdentity identity() override { return identity_; }
  std::optional<FileStamp> stamp() override {
    apply_resize();
    stamp_.size = bytes_.size();
    return stamp_;
  }

 private:
  // Runs at the start of a call, so the read that crosses a threshold still returns the old bytes
  // and the next call meets the change. Each change is reset once made, to happen a single time.
  // The times are raised in this reader's stamp only, not in what stamp_of gives.
  void apply_resize() {
    if (resize_ && read_ && position_ >= resize_->after_bytes) {
      bytes_.resize(resize_->new_size, 'g');
      resize_.reset();
      ++stamp_.modified, ++stamp_.changed;
    }
    if (rewrite_after_ && position_ >= *rewrite_after_) {
      // Flipping the same bits changes every byte but not the length, including bytes already
      // read: 0x41 becomes 0x14.
      for (uint8_t& b : bytes_) b ^= 0x55;
      rewrite_after_.reset();
      ++stamp_.modified, ++stamp_.changed;
    }
  }

  Bytes& bytes_;
  FileIdentity identity_;
  std::optional<size_t> fail_after_;
  FileStamp stamp_;
  std::optional<MemoryDisk::SizeChange> resize_;
  std::optional<size_t> rewrite_after_;
  size_t position_ = 0;
  bool read_ = false;
};

// `entry_` points at the bytes in `pending` until they are put in place, and at the end of the map
// afterwards, when write must no longer be called. As `pending` is a multimap, several writers may
// work towards one target at once.
class MemoryNewFile : public NewFile {
 public:
  MemoryNewFile(MemoryDisk& disk, std::string target)
      : disk_(disk),
        target_(std::move(target)),
        entry_(disk.pending.emplace(target_, Bytes())),
        identity_(disk.new_identity()) {}
  ~MemoryNewFile() override {
    if (entry_ != disk_.pending.end()) disk_.pending.erase(entry_);
  }
  void write(std::span<const uint8_t> bytes) override {
    Bytes& file = entry_->second;
    // A full disk takes what still fits before it fails: with 5 bytes free, a write of 8 appends
    // 5, leaves 0 free and throws. Space used is not given back when the file is dropped.
    if (disk_.free_space && *disk_.free_space < bytes.size()) {
      file.insert(file.end(), bytes.begin(), bytes.begin() + ptrdiff_t(*disk_.free_space));
      disk_.free_space = 0;
      throw DiskError("cannot write " + target_ + ": No space left on device", ENOSPC);
    }
    if (disk_.free_space) *disk_.free_space -= bytes.size();
    file.insert(file.end(), bytes.begin(), bytes.end());
  }
  void flush() override { disk_.log.push_back("flush " + target_); }
  std::optional<FileIdentity> identity() override { return identity_; }
  bool put_in_place(bool replace) override {
    disk_.log.push_back("put_in_place " + target_);
    // Anything under the name counts as taken, a folder or device too. The look adds its own line
    // to the log, which a replacing call does not. After a refusal the entry is still pending, so
    // the call can be repeated with `replace` set.
    if (!replace && disk_.look_up(target_).kind != EntryKind::kNone) return false;
    disk_.files[target_] = std::move(entry_->second);
    disk_.set_identity(target_, identity_);
    disk_.pending.erase(entry_);
    // The erased iterator is no longer valid; the end marks for the destructor that there is
    // nothing left to erase.
    entry_ = disk_.pending.end();
    return true;
  }

 private:
  MemoryDisk& disk_;
  std::string target_;
  std::multimap<std::string, Bytes>::iterator entry_;
  FileIdentity identity_;
};

}  // namespace

std::unique_ptr<InputFile> MemoryDisk::open_input(const std::string& path) {
  if (devices.count(path) || folders.count(path + "/")) {
    throw NotAFileError(path + " is not a regular file");
  }
  if (!files.count(path)) throw DiskError("cannot open " + path + ": No such file or directory");
  return std::make_unique<MemoryInput>(*this, path);
}

Entry MemoryDisk::look_up(const std::string& path) {
  log.push_back("look_up " + path);
  if (files.count(path)) {
    return {EntryKind::kRegularFile, identity_of(path), stamp_of(path),
            read_only_files.count(path) > 0};
  }
  if (devices.count(path) || folders.count(path + "/"))
    return {EntryKind::kOther, identity_of(path), std::nullopt};
  // A folder given as "dir/." or "." (the current folder).
  if (path.ends_with(".") && (path.size() == 1 || path[path.size() - 2] == '/') &&
      folders.count(path.substr(0, path.size() - 1))) {
    // Without the final dot the path has the form used in `folders`: "dir/." becomes "dir/", and
    // "." becomes "".
    return {EntryKind::kOther, identity_of(path.substr(0, path.size() - 1)), std::nullopt};
  }
  return {};
}

// The change time comes from the identity and cannot be set by a test; `modified` overrides the
// modification time alone. A path with no file gets size 0.
FileStamp MemoryDisk::stamp_of(const std::string& path) {
  const FileIdentity id = identity_of(path);
  const auto given = modified.find(path);
  const auto it = files.find(path);
  return {it == files.end() ? 0 : it->second.size(),
          given == modified.end() ? int64_t(id.file) : given->second, int64_t(id.file)};
}

std::unique_ptr<NewFile> MemoryDisk::create_beside(const std::string& target) {
  const std::string dir = folder_of(target);
  if (!folders.count(dir)) throw DiskError("cannot create a file in " + dir + ": No such folder");
  if (read_only_folders.count(dir)) {
    throw DiskError("cannot create a file in " + dir + ": Permission denied");
  }
  return std::make_unique<MemoryNewFile>(*this, target);
}

void MemoryDisk::check_file(const std::string& path) {
  // A folder is reported as missing, the same answer that the POSIX disk's test expects.
  if (!files.count(path) && !devices.count(path)) {
    throw DiskError("cannot find " + path + ": No such file or directory", ENOENT);
  }
}

std::unique_ptr<InputFile> MemoryDisk::open_input_shared(const std::string& path) {
  return open_input(path);
}

// A file written over keeps its identity, as it does on a real disk.
void MemoryDisk::copy_over(const std::string& from, const std::string& to) {
  if (!files.count(from)) {
    throw DiskError("cannot open " + from + ": No such file or directory", ENOENT);
  }
  const std::string dir = folder_of(to);
  if (!folders.count(dir)) {
    throw DiskError("cannot create " + to + ": No such file or directory", ENOENT);
  }
  // `read_only_files` is not consulted, so a read-only file can be written over, while a read-only
  // folder refuses even a file that exists in it. All checks come before the assignment, so a
  // failed copy changes nothing.
  if (read_only_folders.count(dir) || folders.count(to + "/") || devices.count(to)) {
    throw DiskError("cannot create " + to + ": Permission denied", EACCES);
  }
  files[to] = files.at(from);
}

void MemoryDisk::remove(const std::string& path) {
  if (!files.erase(path)) {
    throw DiskError("cannot remove " + path + ": No such file or directory", ENOENT);
  }
  // Forgetting the identity makes a later file of the same name a different file.
  identities_.erase(path);
}

void MemoryDisk::make_folder(const std::string& path) {
  // Logged before the checks, so calls that fail or find the folder already there appear too. Only
  // one level is made: the parent must exist.
  log.push_back("make_folder " + path);
  if (folders.count(path + "/")) return;
  if (files.count(path) || devices.count(path)) {
    throw DiskError("cannot make the folder " + path + ": File exists", EEXIST);
  }
  const std::string parent = folder_of(path);
  if (!folders.count(parent)) {
    throw DiskError("cannot make the folder " + path + ": No such file or directory", ENOENT);
  }
  if (read_only_folders.count(parent)) {
    throw DiskError("cannot make the folder " + path + ": Permission denied", EACCES);
  }
  folders.insert(path + "/");
}

// The first question about a path gives it an identity, whether or not a file is there, and later
// ones get the same answer.
FileIdentity MemoryDisk::identity_of(const std::string& path) {
  const auto it = identities_.find(path);
  if (it != identities_.end()) return it->second;
  return identities_[path] = new_identity();
}

FileIdentity MemoryDisk::new_identity() {
  return {1, ++last_identity_};
}

}  // namespace cod::test_support
