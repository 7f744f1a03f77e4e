// Standard streams and a no-echo prompt on the controlling terminal.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

#include "core/memory/secret_memory.h"
#include "core/platform/platform.h"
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

// Reads up to a line end; nullopt when input ends before any byte.
std::optional<std::string> read_line(int fd) {
  std::string line;
  char c;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (line.empty()) return std::nullopt;
      break;
    }
    if (c == '\n') break;
    append_secret(line, c);  // it may be the password
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The terminal's settings while echo is off, so that an interrupt during the
// prompt does not leave the user's terminal silent.
int g_tty = -1;
termios g_saved_tty;
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

extern "C" void restore_and_reraise(int signal) {
  ::tcsetattr(g_tty, TCSAFLUSH, &g_saved_tty);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

class PosixConsole : public Console {
 public:
  // Made once, as the program starts.
  PosixConsole() {
    // A reader that went away (coddecode ... | head) must not end the
    // decoding: the write fails, the line is dropped, the data files are
    // still written.
    std::signal(SIGPIPE, SIG_IGN);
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
    g_tty = fd;
    g_saved_tty = saved;
    struct sigaction restore = {}, previous[std::size(kInterrupts)];
    restore.sa_handler = restore_and_reraise;
    for (size_t i = 0; i < std::size(kInterrupts); ++i) {
      ::sigaction(kInterrupts[i], &restore, &previous[i]);
    }
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
    // Only now that echo is off and earlier typing is flushed: what the user
    // types after seeing the prompt is neither shown nor thrown away.
    write_all(fd, prompt);
    std::optional<std::string> line = read_line(fd);
    ::tcsetattr(fd, TCSAFLUSH, &saved);
    for (size_t i = 0; i < std::size(kInterrupts); ++i) {
      ::sigaction(kInterrupts[i], &previous[i], nullptr);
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
