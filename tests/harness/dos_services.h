// The DOS services the stub uses, over an in-memory disk with faults to
// inject. Both ways of running the stub in tests share it: the real MZ in the
// emulator (its INT 21h handler) and the run logic on the host (a fake DOS).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace cod::harness {

using Bytes = std::vector<uint8_t>;

// The current directory of drive C:, the only one there is. Names are kept
// as DOS shows them: upper case, 8.3, trailing blanks of the base dropped.
struct DosDisk {
  std::map<std::string, Bytes> files;
  std::set<std::string> read_only;  // opening these for writing fails
};

// Faults, each on the n-th call of its kind (1-based; 0 = never).
struct Faults {
  int fail_create = 0;
  int fail_open = 0;
  int fail_seek = 0;
  int fail_read = 0;
  int fail_write = 0;
  int short_write = 0;  // writes one byte less than asked
  // Room left on the disk for data written; a write beyond it comes back short.
  std::optional<size_t> free_space;
};

// DOS error codes returned in AX with the carry flag.
enum DosError : uint16_t {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidFunction = 1,
};

struct DosResult {
  bool ok;
  uint32_t value;  // the result, or the error code when !ok
};

class DosServices {
 public:
  DosServices(DosDisk& disk, const Faults& faults) : disk_(disk), faults_(faults) {}

  // Maps a name as a program passes it to the disk's key; empty when DOS
  // would refuse the name.
  static std::string disk_name(std::string_view name);

  void print(std::string_view text) { output_.insert(output_.end(), text.begin(), text.end()); }
  DosResult create(std::string_view name);
  DosResult open(std::string_view name, uint8_t access_mode);
  DosResult close(uint16_t handle);
  DosResult read(uint16_t handle, uint16_t count, uint8_t* into);
  DosResult write(uint16_t handle, const uint8_t* from, uint16_t count);
  DosResult seek(uint16_t handle, uint8_t origin, int32_t offset);

  const Bytes& output() const { return output_; }
  // Access modes of the opens, in order, for checks on how files are opened.
  const std::vector<uint8_t>& open_modes() const { return open_modes_; }

 private:
  struct OpenFile {
    std::string name;
    uint32_t position = 0;
    bool writable = false;
  };
  OpenFile* find(uint16_t handle);
  uint16_t add(OpenFile file);

  DosDisk& disk_;
  Faults faults_;
  std::map<uint16_t, OpenFile> handles_;
  Bytes output_;
  std::vector<uint8_t> open_modes_;
  int creates_ = 0, opens_ = 0, seeks_ = 0, reads_ = 0, writes_ = 0;
  size_t written_ = 0;
};

}  // namespace cod::harness
