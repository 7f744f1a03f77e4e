// Reads a cipher file as data: checks the layout that locates the stub data
// block and the payload, then hands out the payload from its offset to the
// end of the file, as the stub would read it. Nothing in the file is run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/disk.h"
#include "core/error.h"
#include "format/cod_transforms.h"

namespace cod {

// The file is not a cipher file, or is cut off before its payload.
struct FormatError : Error {
  using Error::Error;
};

// The file grew, shrank or was written to while it was read: what was read
// is no whole payload of one file.
struct InputChangedError : Error {
  using Error::Error;
};

struct CipherLayout {
  uint32_t image_start;     // file offset of the stub image (the MZ header's size)
  uint32_t image_end;       // file offset where the part DOS loads ends
  uint16_t payload_offset;  // from the data block
  std::array<uint8_t, kNameFieldSize> scrambled_name;
};

// The stub image and its header end below 64 KiB, since the payload offset
// is a 16-bit field: this much of the file's start holds every field read.
inline constexpr size_t kLayoutWindow = 0x10000;

// Checks `start`, the first min(file_size, kLayoutWindow) bytes of a file of
// `file_size` bytes. Throws FormatError naming what is wrong.
CipherLayout check_layout(std::span<const uint8_t> start, uint64_t file_size);

class CipherFileReader {
 public:
  // Reads the file's start and checks it; throws FormatError,
  // InputChangedError or DiskError.
  CipherFileReader(std::unique_ptr<InputFile> file, std::string path);

  const CipherLayout& layout() const { return layout_; }
  // The payload's size when the file was opened.
  uint64_t payload_size() const { return payload_size_; }
  FileIdentity identity() { return file_->identity(); }
  // Its state when it was opened, where the system gives one.
  const std::optional<FileStamp>& stamp_at_open() const { return stamp_at_open_; }
  // The next payload bytes in file order; fewer than asked only at the end.
  // Throws InputChangedError when the file ends before the size seen at
  // open, or has another size, change time or modification time once all of
  // it was read (a rewrite in place of the same size).
  size_t read_payload(std::span<uint8_t> into);

 private:
  [[noreturn]] void changed(uint64_t now);

  std::unique_ptr<InputFile> file_;
  std::string path_;
  uint64_t size_at_open_;
  std::optional<FileStamp> stamp_at_open_;
  std::vector<uint8_t> start_;
  size_t start_pos_;  // next unread byte of start_
  CipherLayout layout_;
  uint64_t payload_size_;
  uint64_t payload_read_ = 0;
};

}  // namespace cod
