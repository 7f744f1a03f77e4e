// The file-system operations the decoder needs, behind an interface so that
// the decoding logic runs over a virtual disk in tests and over POSIX or
// Win32 in the program. Paths are UTF-8; '/' separates folders on every host.
// Every failure throws DiskError with a text that says what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/error.h"

namespace cod {

struct DiskError : Error {
  explicit DiskError(const std::string& what, uint32_t system_error = 0)
      : Error(what), system_error(system_error) {}
  // The platform's number for the failure (errno, or Win32's last error), so
  // that a front end can show the system's own text for it; 0 when none.
  uint32_t system_error;
};

// The path names a folder, a device, a pipe or a socket: nothing that a
// cipher file could be.
struct NotAFileError : DiskError {
  using DiskError::DiskError;
};

// Which file a name leads to, whatever name and links led there: the device
// and inode on POSIX, the volume and file ID on Windows.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What the system keeps of a file's state: its size, when its content was
// last modified, and when anything about it last changed (POSIX's ctime, which
// no program can set); times in the system's finest unit since its epoch
// (nanoseconds on POSIX, 100 ns on Windows), 0 where it keeps none. Two names with the same size
// and modification time almost always lead to one file, even where their identities differ (the
// same file through two mounts).
struct FileStamp {
  uint64_t size = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  bool operator==(const FileStamp&) const = default;
};

class InputFile {
 public:
  virtual ~InputFile() = default;
  // The state now; nullopt where the system gives none.
  virtual std::optional<FileStamp> stamp() { return std::nullopt; }
  // The size now: it may differ from the size at open when someone else
  // writes to the file.
  virtual uint64_t size() = 0;
  // Reads up to into.size() bytes; fewer only at the end of the file.
  virtual size_t read(std::span<uint8_t> into) = 0;
  virtual FileIdentity identity() = 0;
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual void write(std::span<const uint8_t> bytes) = 0;
  // Puts every written byte on the disk (or passes it on, for a stream).
  virtual void flush() = 0;
  // nullopt when the system gives none (a pipe on Windows).
  virtual std::optional<FileIdentity> identity() = 0;
};

// A data file being written: it has no name of its own until it is complete,
// and disappears when it is dropped before that, even when the process is
// killed (where the file system allows).
class NewFile : public OutputFile {
 public:
  // Flushes the file unless it was flushed since its last write, then gives
  // it its target's name with nothing slow between the last look at the
  // target and the rename. Without `replace`, an existing entry of that name
  // is left alone and the result is false. With it, a regular file there
  // passes its permission bits on (where the system has them); anything
  // else there is not replaced and fails.
  virtual bool put_in_place(bool replace) = 0;
};

enum class EntryKind { kNone, kRegularFile, kOther };

struct Entry {
  EntryKind kind = EntryKind::kNone;  // of the name itself: a link is kOther
  // Of the file the name leads to, links followed; nullopt when it leads
  // nowhere.
  std::optional<FileIdentity> identity;
  // Of that file too, when it is a regular file.
  std::optional<FileStamp> stamp;
  // A regular file that the user marked read-only: the read-only attribute
  // on Windows, no write permission for anyone on POSIX.
  bool read_only = false;
};

// The files a disk hands out are dropped before the disk.
class Disk {
 public:
  virtual ~Disk() = default;
  // Throws NotAFileError when the path names no regular file.
  virtual std::unique_ptr<InputFile> open_input(const std::string& path) = 0;
  virtual Entry look_up(const std::string& path) = 0;
  // A new, empty file in the folder of `target`, to become `target` when
  // complete. Failures to write it name `target`.
  virtual std::unique_ptr<NewFile> create_beside(const std::string& target) = 0;

  // Throws DiskError, with the system's number, unless `path` names an entry
  // that is not a folder: a folder counts as no file ("not found").
  virtual void check_file(const std::string& path) = 0;
  // As open_input, but while others may hold the file open for writing: for
  // comparing files, where a changing file only compares unequal.
  virtual std::unique_ptr<InputFile> open_input_shared(const std::string& path) = 0;
  // Copies `from` over `to`, replacing a file there even when it is
  // read-only, and leaves `to` writable: a cipher file copied from a CD is
  // read-only, and its copy must be replaceable and deletable.
  virtual void copy_over(const std::string& from, const std::string& to) = 0;
  virtual void remove(const std::string& path) = 0;
  // Makes the folder `path` in a folder that exists; a folder already there
  // is no failure, anything else there is.
  virtual void make_folder(const std::string& path) = 0;
};

}  // namespace cod
