// Standard streams and a no-echo prompt on the Windows console. Text goes to
// a console as UTF-16 and to files and pipes as UTF-8.
#include <windows.h>

#include <algorithm>

#include "core/memory/secret_memory.h"
#include "core/platform/platform.h"
#include "core/platform/win32_text.h"
#include "decoder/platform_console.h"

namespace cod::decoder {
namespace {

// GetConsoleMode fails for files and pipes, which is what tells them from a console.
bool is_console(HANDLE handle) {
  DWORD mode;
  return GetConsoleMode(handle, &mode) != 0;
}

void write_text(DWORD which, std::string_view text) {
  const HANDLE handle = GetStdHandle(which);
  // A process may have no such stream at all; its text is then dropped.
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;
  if (is_console(handle)) {
    // Text that is not valid UTF-8 is shown as a single question mark in place of the whole.
    const std::wstring wide = utf8_to_wide(text).value_or(L"?");
    DWORD n;
    WriteConsoleW(handle, wide.data(), DWORD(wide.size()), &n, nullptr);
    return;
  }
  while (!text.empty()) {
    DWORD n = 0;
    // A write may take only part of the text, so the rest is tried again; stopping at zero bytes
    // prevents an endless loop.
    if (!WriteFile(handle, text.data(), DWORD(text.size()), &n, nullptr) || n == 0) return;
    text.remove_prefix(n);
  }
}

class Win32Console : public Console {
 public:
  void out(std::string_view text) override { write_text(STD_OUTPUT_HANDLE, text); }
  void err(std::string_view text) override { write_text(STD_ERROR_HANDLE, text); }
  bool stdin_is_terminal() override { return is_console(GetStdHandle(STD_INPUT_HANDLE)); }
  bool stdout_is_terminal() override { return is_console(GetStdHandle(STD_OUTPUT_HANDLE)); }
  bool stderr_is_terminal() override { return is_console(GetStdHandle(STD_ERROR_HANDLE)); }

  std::optional<std::string> read_secret(std::string_view prompt) override {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved;
    if (!GetConsoleMode(in, &saved)) return std::nullopt;
    err(prompt);
    SetConsoleMode(in, (saved | ENABLE_LINE_INPUT) & ~DWORD(ENABLE_ECHO_INPUT));
    std::wstring line;
    wchar_t buffer[256];
    DWORD n = 0;
    // Every copy of the password on the way is cleared.
    const WipedAtExit line_wiped(line);
    while (ReadConsoleW(in, buffer, 256, &n, nullptr) && n > 0) {
      for (DWORD i = 0; i < n; ++i) append_secret(line, buffer[i]);
      wipe_bytes(std::as_writable_bytes(std::span(buffer)));
      if (line.find(L'\n') != std::wstring::npos) break;
    }
    SetConsoleMode(in, saved);
    err("\n");
    if (line.empty()) return std::nullopt;
    line.resize(std::min(line.size(), line.find_first_of(L"\r\n")));
    return wide_to_utf8(line);
  }

  std::optional<std::string> read_stdin_line() override {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::string line;
    bool any = false;
    char block[512];
    DWORD n = 0;
    // A block at a time (nothing else reads standard input), and no further
    // than one byte past the longest line taken.
    while (line.size() <= kMaxPasswordLine &&
           ReadFile(in, block, DWORD(std::min(sizeof block, kMaxPasswordLine + 1 - line.size())),
                    &n, nullptr) &&
           n > 0) {
      any = true;
      const char* end = std::find(block, block + n, '\n');
      for (const char* c = block; c != end; ++c) append_secret(line, *c);  // it may be the password
      wipe_bytes(std::as_writable_bytes(std::span(block)));
      if (end != block + n) break;
    }
    if (!any) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  std::unique_ptr<OutputFile> standard_output() override { return make_standard_output(); }
};

}  // namespace

// Windows hands out no closed stream's number to files opened later.
void hold_standard_streams() {}

std::unique_ptr<Console> make_platform_console() {
  return std::make_unique<Win32Console>();
}

}  // namespace cod::decoder
