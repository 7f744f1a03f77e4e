// The file-system operations the decoder needs, behind an interface so that
// the decoding logic runs over a virtual disk in tests and over POSIX or
// Win32 in the program. Paths are UTF-8; '/' separates folders on every host.
// Every failure throws DiskError with a text that says what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace cod::decoder {

struct DiskError : std::runtime_error {
  explicit DiskError(const std::string& what, uint32_t system_error = 0)
      : std::runtime_error(what), system_error(system_error) {}
  // The platform's number for the failure (errno, or Win32's last error), so
  // that a front end can show the system's own text for it; 0 when none.
  uint32_t system_error;
};

class InputFile {
 public:
  virtual ~InputFile() = default;
  // The size when the file was opened.
  virtual uint64_t size() = 0;
  // Reads up to into.size() bytes; fewer only at the end of the file.
  virtual size_t read(std::span<uint8_t> into) = 0;
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual void write(std::span<const uint8_t> bytes) = 0;
  // Puts every written byte on the disk and closes the file.
  virtual void finish() = 0;
};

class Disk {
 public:
  virtual ~Disk() = default;
  virtual std::unique_ptr<InputFile> open_input(const std::string& path) = 0;
  // A new, empty file in folder `dir` under a name that no file had; its
  // path is stored in `path` before anything can fail after the creation.
  virtual std::unique_ptr<OutputFile> create_temporary(const std::string& dir,
                                                       std::string& path) = 0;
  // True when anything (file, folder, link) has this name.
  virtual bool exists(const std::string& path) = 0;
  // Gives `from` the name `to`. Without `replace`, an existing `to` is left
  // alone and the result is false.
  virtual bool move_into_place(const std::string& from, const std::string& to, bool replace) = 0;
  // Best effort: used on paths already failing, so it never throws.
  virtual void remove(const std::string& path) noexcept = 0;
};

}  // namespace cod::decoder
