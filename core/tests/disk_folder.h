// A real folder of its own for a test of a platform disk, emptied when made
// and removed when done, and the few looks into it that such tests take.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "core/disk.h"

namespace cod::test_support {

struct DiskFolder {
  explicit DiskFolder(const std::string& name)
      : dir(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~DiskFolder() { std::filesystem::remove_all(dir); }
  DiskFolder(const DiskFolder&) = delete;
  DiskFolder& operator=(const DiskFolder&) = delete;

  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      out.insert(e.path().filename().string());
    return out;
  }
  std::string text_of(const std::string& name) const {
    std::ifstream in(dir / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir;
};

inline void write_text(NewFile& file, std::string_view text) {
  file.write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace cod::test_support
