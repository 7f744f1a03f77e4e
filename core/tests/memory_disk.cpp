#include "memory_disk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cod::decoder::testing {
namespace {

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

class MemoryInput : public InputFile {
 public:
  MemoryInput(const Bytes& bytes, std::optional<size_t> fail_after)
      : bytes_(bytes), fail_after_(fail_after) {}
  uint64_t size() override { return bytes_.size(); }
  size_t read(std::span<uint8_t> into) override {
    if (fail_after_ && position_ >= *fail_after_) throw DiskError("read failed");
    size_t n = std::min(into.size(), bytes_.size() - position_);
    if (fail_after_) n = std::min(n, *fail_after_ - position_);
    std::memcpy(into.data(), bytes_.data() + position_, n);
    position_ += n;
    return n;
  }

 private:
  Bytes bytes_;
  std::optional<size_t> fail_after_;
  size_t position_ = 0;
};

class MemoryOutput : public OutputFile {
 public:
  MemoryOutput(MemoryDisk& disk, std::string path) : disk_(disk), path_(std::move(path)) {}
  void write(std::span<const uint8_t> bytes) override {
    Bytes& file = disk_.files.at(path_);
    if (disk_.free_space && *disk_.free_space < bytes.size()) {
      file.insert(file.end(), bytes.begin(), bytes.begin() + *disk_.free_space);
      disk_.free_space = 0;
      throw DiskError("cannot write " + path_ + ": No space left on device", ENOSPC);
    }
    if (disk_.free_space) *disk_.free_space -= bytes.size();
    file.insert(file.end(), bytes.begin(), bytes.end());
  }
  void finish() override {}

 private:
  MemoryDisk& disk_;
  std::string path_;
};

}  // namespace

std::unique_ptr<InputFile> MemoryDisk::open_input(const std::string& path) {
  const auto it = files.find(path);
  if (it == files.end()) throw DiskError("cannot open " + path + ": No such file or directory");
  return std::make_unique<MemoryInput>(it->second, fail_read_after);
}

std::unique_ptr<OutputFile> MemoryDisk::create_temporary(const std::string& dir,
                                                         std::string& path) {
  if (!folders.count(dir)) throw DiskError("cannot create a file in " + dir + ": No such folder");
  if (read_only_folders.count(dir)) {
    throw DiskError("cannot create a file in " + dir + ": Permission denied");
  }
  path = dir + ".tmp" + std::to_string(++temporaries_);
  files[path];
  return std::make_unique<MemoryOutput>(*this, path);
}

bool MemoryDisk::exists(const std::string& path) {
  return files.count(path) || folders.count(path + "/");
}

bool MemoryDisk::move_into_place(const std::string& from, const std::string& to, bool replace) {
  if (!folders.count(folder_of(to))) throw DiskError("cannot create " + to + ": No such folder");
  if (!replace && exists(to)) return false;
  files[to] = std::move(files.at(from));
  files.erase(from);
  return true;
}

}  // namespace cod::decoder::testing
