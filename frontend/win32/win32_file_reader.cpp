/*
 * Reads an existing file sequentially through one handle, held from construction to destruction; a
 * failed open shows up only later, as nullopt from Size and Read.
 */
#include "frontend/win32/win32_file_reader.h"

#include <algorithm>

#include "frontend/win32/wide.h"

namespace kvnopen {

// Others may read or write the file meanwhile, but without FILE_SHARE_DELETE not delete or rename
// it.
Win32FileReader::Win32FileReader(const std::u16string& path)
    : file_(CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {}

Win32FileReader::~Win32FileReader() {
  if (is_open()) CloseHandle(file_);
}

std::optional<uint64_t> Win32FileReader::Size() {
  LARGE_INTEGER size;
  if (!is_open() || !GetFileSizeEx(file_, &size)) return std::nullopt;
  return uint64_t(size.QuadPart);
}

std::optional<size_t> Win32FileReader::Read(std::span<char> into) {
  // ReadFile takes a 32-bit count; the logic asks for blocks far below it.
  const DWORD wanted = DWORD(std::min<size_t>(into.size(), 1u << 30));
  DWORD got = 0;
  // At the end of the file ReadFile succeeds with 0 bytes, so 0 means the end and nullopt a
  // failure.
  if (!is_open() || !ReadFile(file_, into.data(), wanted, &got, nullptr)) return std::nullopt;
  return got;
}

}  // namespace kvnopen
