// A virtual disk for the decoder's tests: files in a map, folders in a set,
// and faults to inject (a full disk, a failing read, a folder that refuses
// new files, an input that changes size or is rewritten while it is read,
// entries that are no regular files), and a log of the looks and flushes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/disk.h"

namespace cod::test_support {

using Bytes = std::vector<uint8_t>;

class MemoryDisk : public Disk {
 public:
  std::map<std::string, Bytes> files;
  // Files being written, not yet put in place, by their target.
  std::multimap<std::string, Bytes> pending;
  // Folders that exist, with a trailing '/'; "" is the current folder.
  std::set<std::string> folders = {""};
  std::set<std::string> read_only_folders;
  std::set<std::string> read_only_files;
  // Names of devices, pipes and the like.
  std::set<std::string> devices;
  // Bytes that may still be written, over all files; nullopt: no limit.
  std::optional<size_t> free_space;
  // A read of an input fails when it would reach beyond this many bytes.
  std::optional<size_t> fail_read_after;
  // Once this many bytes of an input were read, it takes the new size (with
  // 0, as it is first read: after the size at its open was taken).
  struct SizeChange {
    size_t after_bytes;
    size_t new_size;
  };
  std::optional<SizeChange> input_resized;
  // Once this many bytes of an input were read, it is written to in place:
  // the same size, a later modification time.
  std::optional<size_t> input_rewritten_after;
  // Modification times given to files; any other file's is its own.
  std::map<std::string, int64_t> modified;
  // What the decoder did, in order: "look_up PATH", "flush TARGET",
  // "put_in_place TARGET", "make_folder PATH".
  std::vector<std::string> log;

  std::unique_ptr<InputFile> open_input(const std::string& path) override;
  Entry look_up(const std::string& path) override;
  std::unique_ptr<NewFile> create_beside(const std::string& target) override;
  void check_file(const std::string& path) override;
  std::unique_ptr<InputFile> open_input_shared(const std::string& path) override;
  void copy_over(const std::string& from, const std::string& to) override;
  void remove(const std::string& path) override;
  void make_folder(const std::string& path) override;

  // The file under `path`; a file put in place there is another file.
  FileIdentity identity_of(const std::string& path);
  // Its size and times: by default a modification and change time of its
  // own, so that no two files share them.
  FileStamp stamp_of(const std::string& path);
  FileIdentity new_identity();
  void set_identity(const std::string& path, FileIdentity id) { identities_[path] = id; }

 private:
  std::map<std::string, FileIdentity> identities_;
  uint64_t last_identity_ = 0;
};

}  // namespace cod::test_support
