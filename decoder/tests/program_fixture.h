// The built coddecode over real files: cipher files to decode, what a folder
// holds, a small file system of its own, and a run caught while it writes.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "core/tests/fake_stub.h"
#include "tests/tools/cipher_file_builder.h"
#include "tests/tools/unmount.h"

namespace cod::decoder::test_support {

inline const std::string kDecoder = CODDECODE_EXE;

inline fixture::Bytes data_of(size_t size) {
  fixture::Bytes data(size);
  for (size_t i = 0; i < size; ++i) data[i] = uint8_t(i * 31 + i / 256);
  return data;
}

inline void make_cipher_file(const std::filesystem::path& path, const fixture::Bytes& data,
                             const std::string& name = "DATA") {
  fixture::write_file(path, fixture::build_cipher_file(cod::test_support::fake_stub(),
                                                       {name, fixture::to_bytes("pw"), data, {}}));
}

// Everything in the folder, by name.
inline std::set<std::string> entries(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A small file system of its own, so that it can be filled or made
// read-only; needs the right to mount.
struct SmallMount {
  std::filesystem::path dir;
  bool mounted = false;
  SmallMount(const std::filesystem::path& at, const char* options) : dir(at) {
    std::filesystem::create_directories(dir);
    mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options) == 0;
  }
  ~SmallMount() {
    if (mounted) fixture::unmount_when_free(dir);
  }
};

// Waits until `pid` holds a file open in `dir` other than `input`, the data
// file being written (hidden: unnamed, or named for no one to take), and has
// written bytes into it.
inline bool wait_for_output(pid_t pid, const std::filesystem::path& dir, const std::string& input) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (int i = 0; i < 200'000; ++i) {
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
      const std::string target = std::filesystem::read_symlink(fd, error).string();
      struct stat file;
      // stat follows the descriptor's link to the open file, named or not.
      if (target.starts_with(dir.string() + "/") && !target.ends_with(input) &&
          ::stat(fd.path().c_str(), &file) == 0 && file.st_size > 0) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return false;
}

}  // namespace cod::decoder::test_support
