// A file opened for reading on Win32, as the logic's ByteReader.
#pragma once

#include <windows.h>

#include <string>

#include "frontend/logic/same_bytes.h"

namespace kvnopen {

class Win32FileReader : public ByteReader {
 public:
  // Opens `path` for reading, sharing it with writers (the stub of an
  // earlier run may still hold it); is_open() tells whether that worked.
  explicit Win32FileReader(const std::u16string& path);
  ~Win32FileReader() override;
  Win32FileReader(const Win32FileReader&) = delete;
  Win32FileReader& operator=(const Win32FileReader&) = delete;

  bool is_open() const { return file_ != INVALID_HANDLE_VALUE; }
  std::optional<uint64_t> Size() override;
  std::optional<size_t> Read(std::span<char> into) override;

 private:
  HANDLE file_;
};

}  // namespace kvnopen
