// Standard streams and a no-echo prompt on the controlling terminal.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "core/memory/secret_memory.h"
#include "core/platform/platform.h"
#include "decoder/platform/linux_signals.h"
#include "decoder/platform_console.h"

namespace cod::decoder {
namespace {

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(size_t(n));
  }
}

// Reads up to a line end, a block at a time (nothing else reads these
// streams); nullopt when input ends before any byte. A line longer than
// kMaxPasswordLine ends after its first kMaxPasswordLine + 1 bytes, for the
// caller to refuse. A stop at the prompt drops what was read before it.
std::optional<std::string> read_line(int fd) {
  std::string line;
  std::array<char, 512> block;
  unsigned stops = SilencedPrompt::stops();
  bool any = false;
  while (line.size() <= kMaxPasswordLine) {
    const ssize_t n =
        ::read(fd, block.data(), std::min(block.size(), kMaxPasswordLine + 1 - line.size()));
    if (stops != SilencedPrompt::stops()) {
      stops = SilencedPrompt::stops();
      wipe(line);
      any = false;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    const auto end = std::find(block.begin(), block.begin() + n, '\n');
    for (auto c = block.begin(); c != end; ++c) append_secret(line, *c);  // it may be the password
    wipe_bytes(std::as_writable_bytes(std::span(block)));
    if (end != block.begin() + n) break;
  }
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

class PosixConsole : public Console {
 public:
  // Made once, as the program starts.
  PosixConsole() {
    // The password is held in memory: no core file may take it to disk.
    ::prctl(PR_SET_DUMPABLE, 0);
    const rlimit no_core = {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
  }
  void out(std::string_view text) override { write_all(STDOUT_FILENO, text); }
  void err(std::string_view text) override { write_all(STDERR_FILENO, text); }
  bool stdin_is_terminal() override { return ::isatty(STDIN_FILENO) == 1; }
  bool stdout_is_terminal() override { return ::isatty(STDOUT_FILENO) == 1; }
  bool stderr_is_terminal() override { return ::isatty(STDERR_FILENO) == 1; }

  std::optional<std::string> read_secret(std::string_view prompt) override {
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    termios saved;
    if (::tcgetattr(fd, &saved) != 0) {
      ::close(fd);
      return std::nullopt;
    }
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL;
    std::optional<std::string> line;
    {
      const SilencedPrompt signals(fd, saved, quiet, prompt);
      ::tcsetattr(fd, TCSAFLUSH, &quiet);
      // Only now that echo is off and earlier typing is flushed: what the
      // user types after seeing the prompt is neither shown nor thrown away.
      write_all(fd, prompt);
      line = read_line(fd);
      ::tcsetattr(fd, TCSAFLUSH, &saved);
    }
    ::close(fd);
    return line;
  }

  std::optional<std::string> read_stdin_line() override { return read_line(STDIN_FILENO); }
  std::unique_ptr<OutputFile> standard_output() override { return make_standard_output(); }
};

}  // namespace

void hold_standard_streams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Read-only: writes to it fail (EBADF) as they would on the closed one.
    const int stand_in = ::open("/dev/null", O_RDONLY);
    if (stand_in >= 0 && stand_in != fd) {
      ::dup2(stand_in, fd);
      ::close(stand_in);
    }
  }
}

std::unique_ptr<Console> make_platform_console() {
  return std::make_unique<PosixConsole>();
}

}  // namespace cod::decoder
