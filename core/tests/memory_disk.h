// A virtual disk for the decoder's tests: files in a map, folders in a set,
// and faults to inject (a full disk, a failing read, a folder that refuses
// new files).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "disk.h"

namespace cod::decoder::testing {

using Bytes = std::vector<uint8_t>;

class MemoryDisk : public Disk {
 public:
  std::map<std::string, Bytes> files;
  // Folders that exist, with a trailing '/'; "" is the current folder.
  std::set<std::string> folders = {""};
  std::set<std::string> read_only_folders;
  // Bytes that may still be written, over all files; nullopt: no limit.
  std::optional<size_t> free_space;
  // Reads of inputs fail once this many bytes of them were read.
  std::optional<size_t> fail_read_after;

  std::unique_ptr<InputFile> open_input(const std::string& path) override;
  std::unique_ptr<OutputFile> create_temporary(const std::string& dir, std::string& path) override;
  bool exists(const std::string& path) override;
  bool move_into_place(const std::string& from, const std::string& to, bool replace) override;
  void remove(const std::string& path) noexcept override { files.erase(path); }

 private:
  int temporaries_ = 0;
};

}  // namespace cod::decoder::testing
