// The disk over Win32 file handles and wide paths.
#include <windows.h>

#include <random>

#include "native.h"
#include "win32_text.h"

namespace cod::decoder {
namespace {

std::string error_text(DWORD error) {
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = text ? wide_to_utf8(text).value_or("") : "";
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(error) : message;
}

[[noreturn]] void fail(const std::string& what, const std::string& path,
                       DWORD error = GetLastError()) {
  throw DiskError("cannot " + what + " " + path + ": " + error_text(error), error);
}

class Win32Input : public InputFile {
 public:
  Win32Input(HANDLE file, std::string path) : file_(file), path_(std::move(path)) {}
  ~Win32Input() override { CloseHandle(file_); }
  uint64_t size() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file_, &size)) fail("read", path_);
    return uint64_t(size.QuadPart);
  }
  size_t read(std::span<uint8_t> into) override {
    size_t got = 0;
    while (got < into.size()) {
      const DWORD ask = DWORD(std::min<size_t>(into.size() - got, 1u << 30));
      DWORD n = 0;
      if (!ReadFile(file_, into.data() + got, ask, &n, nullptr)) fail("read", path_);
      if (n == 0) break;
      got += n;
    }
    return got;
  }

 private:
  HANDLE file_;
  std::string path_;
};

class Win32Output : public OutputFile {
 public:
  Win32Output(HANDLE file, std::string path) : file_(file), path_(std::move(path)) {}
  ~Win32Output() override {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  void write(std::span<const uint8_t> bytes) override {
    while (!bytes.empty()) {
      const DWORD ask = DWORD(std::min<size_t>(bytes.size(), 1u << 30));
      DWORD n = 0;
      if (!WriteFile(file_, bytes.data(), ask, &n, nullptr)) fail("write", path_);
      if (n == 0) fail("write", path_, ERROR_DISK_FULL);
      bytes = bytes.subspan(n);
    }
  }
  void finish() override {
    const bool flushed = FlushFileBuffers(file_);
    const DWORD error = GetLastError();
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    if (!flushed) fail("write", path_, error);
  }

 private:
  HANDLE file_;
  std::string path_;
};

class Win32Disk : public Disk {
 public:
  std::unique_ptr<InputFile> open_input(const std::string& path) override {
    const HANDLE file = CreateFileW(wide_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail("open", path);
    return std::make_unique<Win32Input>(file, path);
  }

  std::unique_ptr<OutputFile> create_temporary(const std::string& dir, std::string& path) override {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0;; ++attempt) {
      const std::string name = dir + ".coddecode-" + std::to_string(random() % 100000000);
      const HANDLE file = CreateFileW(wide_path(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        path = name;
        return std::make_unique<Win32Output>(file, name);
      }
      if (GetLastError() != ERROR_FILE_EXISTS || attempt == 100) {
        fail("create a file in", dir.empty() ? std::string("the current folder") : dir);
      }
    }
  }

  bool exists(const std::string& path) override {
    return GetFileAttributesW(wide_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  bool move_into_place(const std::string& from, const std::string& to, bool replace) override {
    const DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
    if (MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(), flags)) return true;
    const DWORD error = GetLastError();
    if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) return false;
    fail("create", to, error);
  }

  void remove(const std::string& path) noexcept override { DeleteFileW(wide_path(path).c_str()); }
};

}  // namespace

std::unique_ptr<Disk> make_native_disk() {
  return std::make_unique<Win32Disk>();
}

}  // namespace cod::decoder
