// The disk over Win32 file handles and wide paths.
#include <windows.h>

#include <random>
#include <set>
#include <string_view>

#include "core/path_parts.h"
#include "core/platform/platform.h"
#include "core/platform/win32_background_close.h"
#include "core/platform/win32_deletion_mark.h"
#include "core/platform/win32_text.h"
#include "core/translation.h"

namespace cod {
namespace {

// The system's text as the end of this layer's sentences, without its full stop.
std::string error_text(DWORD error) {
  std::string message = wide_to_utf8(system_error_text(error)).value_or("");
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? fill(tr("error %1"), {std::to_string(error)}) : message;
}

// `pattern`: what could not be done to %1, the path, with %2 for the
// system's text; translated only after the error number is taken.
[[noreturn]] void fail(const char* pattern, const std::string& path, DWORD error = GetLastError()) {
  throw DiskError(fill(tr(pattern), {path, error_text(error)}), error);
}

std::optional<FileIdentity> identity_of(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

FileStamp stamp_of(const BY_HANDLE_FILE_INFORMATION& info) {
  const auto time = [](const FILETIME& t) {
    return int64_t(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime);  // in 100 ns
  };
  // Windows keeps no change time that every version gives by handle.
  return {uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow, time(info.ftLastWriteTime), 0};
}

void write_all(HANDLE file, std::span<const uint8_t> bytes, const std::string& path) {
  while (!bytes.empty()) {
    const DWORD ask = DWORD(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD n = 0;
    if (!WriteFile(file, bytes.data(), ask, &n, nullptr))
      fail(tr_noop("cannot write %1: %2"), path);
    if (n == 0) fail(tr_noop("cannot write %1: %2"), path, ERROR_DISK_FULL);
    bytes = bytes.subspan(n);
  }
}

class Win32Input : public InputFile {
 public:
  Win32Input(HANDLE file, std::string path) : file_(file), path_(std::move(path)) {}
  ~Win32Input() override { CloseHandle(file_); }
  uint64_t size() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file_, &size)) fail(tr_noop("cannot read %1: %2"), path_);
    return uint64_t(size.QuadPart);
  }
  size_t read(std::span<uint8_t> into) override {
    size_t got = 0;
    while (got < into.size()) {
      const DWORD ask = DWORD(std::min<size_t>(into.size() - got, 1u << 30));
      DWORD n = 0;
      if (!ReadFile(file_, into.data() + got, ask, &n, nullptr))
        fail(tr_noop("cannot read %1: %2"), path_);
      if (n == 0) break;
      got += n;
    }
    return got;
  }
  FileIdentity identity() override {
    const std::optional<FileIdentity> id = identity_of(file_);
    if (!id) fail(tr_noop("cannot read %1: %2"), path_);
    return *id;
  }
  std::optional<FileStamp> stamp() override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file_, &info)) fail(tr_noop("cannot read %1: %2"), path_);
    return stamp_of(info);
  }

 private:
  HANDLE file_;
  std::string path_;
};

// Standard output as the data file's stream: nothing to name or remove.
class Win32Stream : public OutputFile {
 public:
  void write(std::span<const uint8_t> bytes) override {
    write_all(GetStdHandle(STD_OUTPUT_HANDLE), bytes, tr("standard output"));
  }
  void flush() override {}
  std::optional<FileIdentity> identity() override {
    return identity_of(GetStdHandle(STD_OUTPUT_HANDLE));
  }
};

// The data file while it is written, under a hidden name and marked for
// deletion from its creation, so that the system removes it when the handle
// closes: after an error or a cancel, and when the process is killed. The
// mark is cleared just before the rename into place. Where the file system
// refuses the mark, a file given up is removed by its name once closed, and
// one left by a killed run by the next run in its folder.
class Win32NewFile : public NewFile {
 public:
  Win32NewFile(const DeletionMarker& mark, BackgroundCloser& closer, HANDLE file,
               std::string temporary, std::string target)
      : mark_(mark),
        closer_(closer),
        file_(file),
        temporary_(std::move(temporary)),
        target_(std::move(target)),
        marked_(mark_(file_, true) == 0) {}
  ~Win32NewFile() override {
    // A marked file goes with its handle; its name may be another's by then.
    if (file_ != INVALID_HANDLE_VALUE)
      closer_.close(file_, marked_ ? std::wstring() : wide_path(temporary_));
  }
  void write(std::span<const uint8_t> bytes) override {
    flushed_ = false;
    write_all(file_, bytes, target_);
  }
  void flush() override {
    if (!FlushFileBuffers(file_)) fail(tr_noop("cannot write %1: %2"), target_);
    flushed_ = true;
  }
  std::optional<FileIdentity> identity() override { return identity_of(file_); }

  bool put_in_place(bool replace) override {
    if (!flushed_) flush();
    // Renamed while still marked, the file would vanish under the target's
    // name once closed; the system refuses that rename with a misleading
    // error, so the mark's own error is the one reported.
    if (marked_) {
      if (const DWORD error = mark_(file_, false))
        fail(tr_noop("cannot create %1: %2"), target_, error);
      marked_ = false;
    }
    const std::wstring target = wide_path(target_);
    // Windows renames over no read-only file, and a replace is asked for
    // (kvnopen asks the user first): the attribute is cleared for the rename,
    // and put back when the rename fails.
    const DWORD attributes = replace ? GetFileAttributesW(target.c_str()) : INVALID_FILE_ATTRIBUTES;
    const bool read_only = attributes != INVALID_FILE_ATTRIBUTES &&
                           (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) ==
                               FILE_ATTRIBUTE_READONLY;
    if (read_only) SetFileAttributesW(target.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(wide_path(temporary_).c_str(), target.c_str(), flags)) {
      const DWORD error = GetLastError();
      if (read_only) SetFileAttributesW(target.c_str(), attributes);
      marked_ = mark_(file_, true) == 0;
      if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) return false;
      fail(tr_noop("cannot create %1: %2"), target_, error);
    }
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    return true;
  }

 private:
  // The disk's, which outlives its files.
  const DeletionMarker& mark_;
  BackgroundCloser& closer_;
  HANDLE file_;
  std::string temporary_;
  std::string target_;
  bool marked_;
  bool flushed_ = false;
};

// The hidden names this layer gives its data files: the prefix and up to 8
// digits.
constexpr char kHiddenPrefix[] = ".coddecode-";

bool is_hidden_name(std::wstring_view name) {
  const size_t prefix = sizeof kHiddenPrefix - 1;
  if (name.size() <= prefix || name.size() > prefix + 8) return false;
  for (size_t i = 0; i < prefix; ++i) {
    if (name[i] != wchar_t(kHiddenPrefix[i])) return false;
  }
  for (const wchar_t c : name.substr(prefix)) {
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

// Removes the hidden files in `dir` that no run holds: left by runs that were
// killed where the mark did not remove them. A run holds its file open from
// its creation to its rename, and no one else may open it then: a file that
// opens with no sharing at all is nobody's, and it is removed through that
// handle, so that no other file under its name can be hit.
void remove_abandoned(const std::string& dir, const DeletionMarker& mark) {
  WIN32_FIND_DATAW found;
  const HANDLE list = FindFirstFileW(wide_path(dir + kHiddenPrefix + "*").c_str(), &found);
  if (list == INVALID_HANDLE_VALUE) return;
  do {
    if (!is_hidden_name(found.cFileName) ||
        (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      continue;
    }
    // The name is digits after the prefix: it converts whole.
    const std::wstring path = wide_path(dir + wide_to_utf8(found.cFileName).value_or(""));
    const HANDLE file = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;  // in use, or not ours to remove
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      mark(file, true);  // best effort: it stays for the next run
    }
    CloseHandle(file);
  } while (FindNextFileW(list, &found));
  FindClose(list);
}

HANDLE open_entry(const std::string& path, DWORD flags) {
  return CreateFileW(wide_path(path).c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

class Win32Disk : public Disk {
 public:
  explicit Win32Disk(DeletionMarker mark) : mark_(std::move(mark)) {}

  std::unique_ptr<InputFile> open_input(const std::string& path) override {
    // Shared for reading only: nobody can change the file while it is read.
    return open_sharing(path, FILE_SHARE_READ);
  }

  Entry look_up(const std::string& path) override {
    Entry entry;
    const HANDLE itself = open_entry(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (itself == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return entry;
      // Something stands there that cannot be looked into: never replace it.
      entry.kind = EntryKind::kOther;
      return entry;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool plain =
        GetFileType(itself) == FILE_TYPE_DISK && GetFileInformationByHandle(itself, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    entry.kind = plain ? EntryKind::kRegularFile : EntryKind::kOther;
    if (plain) {
      entry.identity = identity_of(itself);
      entry.stamp = stamp_of(info);
      entry.read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    } else if (const HANDLE followed = open_entry(path, 0); followed != INVALID_HANDLE_VALUE) {
      entry.identity = identity_of(followed);
      CloseHandle(followed);
    }
    CloseHandle(itself);
    return entry;
  }

  std::unique_ptr<NewFile> create_beside(const std::string& target) override {
    const std::string dir = folder_of(target);
    if (cleaned_.insert(dir).second) remove_abandoned(dir, mark_);
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0;; ++attempt) {
      const std::string name = dir + kHiddenPrefix + std::to_string(random() % 100000000);
      const HANDLE file =
          CreateFileW(wide_path(name).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        return std::make_unique<Win32NewFile>(mark_, closer_, file, name, target);
      }
      if (GetLastError() != ERROR_FILE_EXISTS || attempt == 100) {
        fail(tr_noop("cannot create a file in %1: %2"),
             dir.empty() ? std::string(tr("the current folder")) : dir);
      }
    }
  }

  void check_file(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) fail(tr_noop("cannot find %1: %2"), path);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
      fail(tr_noop("cannot find %1: %2"), path, ERROR_FILE_NOT_FOUND);
  }

  std::unique_ptr<InputFile> open_input_shared(const std::string& path) override {
    return open_sharing(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
  }

  void copy_over(const std::string& from, const std::string& to) override {
    const std::wstring source = wide_path(from);
    const std::wstring target = wide_path(to);
    // CopyFileW carries a read-only attribute over to the copy and refuses to
    // overwrite a read-only file: cleared before and after.
    if (!make_writable(target) || !CopyFileW(source.c_str(), target.c_str(), FALSE) ||
        !make_writable(target)) {
      const DWORD error = GetLastError();
      throw DiskError(fill(tr("cannot copy %1 to %2: %3"), {from, to, error_text(error)}), error);
    }
  }

  void remove(const std::string& path) override {
    if (!DeleteFileW(wide_path(path).c_str())) fail(tr_noop("cannot remove %1: %2"), path);
  }

  void make_folder(const std::string& path) override {
    const std::wstring wide = wide_path(path);
    if (CreateDirectoryW(wide.c_str(), nullptr)) return;
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return;
    }
    fail(tr_noop("cannot make the folder %1: %2"), path, error);
  }

 private:
  std::unique_ptr<InputFile> open_sharing(const std::string& path, DWORD share) {
    const HANDLE file = CreateFileW(wide_path(path).c_str(), GENERIC_READ, share, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      // A folder cannot be opened as a file: it is no cipher file, as a
      // device is.
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw NotAFileError(fill(tr("%1 is not a regular file"), {path}));
      }
      fail(tr_noop("cannot open %1: %2"), path, error);
    }
    auto input = std::make_unique<Win32Input>(file, path);
    if (GetFileType(file) != FILE_TYPE_DISK)
      throw NotAFileError(fill(tr("%1 is not a regular file"), {path}));
    return input;
  }

  // Clears the read-only attribute of the file at `path`, if there is one;
  // false when that fails.
  static bool make_writable(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) {
      return true;
    }
    return SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  }

  DeletionMarker mark_;
  // Folders whose abandoned hidden files were looked for.
  std::set<std::string> cleaned_;
  // Its files given up unfinished are closed there; the disk outlives them.
  BackgroundCloser closer_;
};

}  // namespace

std::unique_ptr<Disk> make_platform_disk() {
  return make_win32_disk(system_deletion_mark());
}

std::unique_ptr<Disk> make_win32_disk(DeletionMark how) {
  return make_win32_disk(
      [how](HANDLE file, bool deleted) { return set_deletion_mark(how, file, deleted); });
}

std::unique_ptr<Disk> make_win32_disk(DeletionMarker marker) {
  return std::make_unique<Win32Disk>(std::move(marker));
}

std::unique_ptr<OutputFile> make_standard_output() {
  return std::make_unique<Win32Stream>();
}

}  // namespace cod
