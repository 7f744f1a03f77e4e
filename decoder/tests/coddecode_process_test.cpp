// The built program on real file systems: standard input, a full disk and a
// folder that refuses new files, where the virtual disk cannot stand in.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <set>
#include <thread>

#include "core/tests/fake_stub.h"
#include "decoder/exit_codes.h"
#include "decoder/tests/process_helpers.h"
#include "tests/tools/cipher_file_builder.h"

namespace cod::decoder {
namespace {

using fixture::Bytes;
using testing::Scratch;
using testing::sh_quoted;
using testing::shell;

const std::string kDecoder = CODDECODE_EXE;

Bytes data_of(size_t size) {
  Bytes data(size);
  for (size_t i = 0; i < size; ++i) data[i] = uint8_t(i * 31 + i / 256);
  return data;
}

void make_cipher_file(const std::filesystem::path& path, const Bytes& data,
                      const std::string& name = "DATA") {
  fixture::write_file(path, fixture::build_cipher_file(cod::testing::fake_stub(),
                                                       {name, fixture::to_bytes("pw"), data, {}}));
}

// Everything in the folder, by name.
std::set<std::string> entries(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A small file system of its own, so that it can be filled or made
// read-only; needs the right to mount.
struct SmallMount {
  std::filesystem::path dir;
  bool mounted = false;
  SmallMount(const std::filesystem::path& at, const char* options) : dir(at) {
    std::filesystem::create_directories(dir);
    mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options) == 0;
  }
  ~SmallMount() {
    if (mounted) ::umount(dir.c_str());
  }
};

TEST(CoddecodeProgram, ReadsThePasswordAsOneLineOfStandardInput) {
  Scratch s("stdin");
  const Bytes data = data_of(4000);
  make_cipher_file(s / "a.cod", data);
  const auto r = shell("cd " + sh_quoted(s.dir) + " && printf 'pw\\r\\n' | " + kDecoder + " a.cod");
  EXPECT_EQ(r.code, kExitSuccess) << r.output;
  EXPECT_EQ(r.output, "a.cod: wrote DATA.KVN (4000 bytes)\n");
  EXPECT_EQ(fixture::read_file(s / "DATA.KVN"), data);
}

TEST(CoddecodeProgram, PromptsOnTheTerminalWithoutEcho) {
  Scratch s("tty");
  const Bytes data = data_of(500);
  make_cipher_file(s / "a.cod", data);
  int terminal;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(s.dir.c_str()) != 0) ::_exit(126);
    ::execl(kDecoder.c_str(), "coddecode", "a.cod", nullptr);
    ::_exit(127);
  }
  // Everything the terminal shows until the program ends.
  std::string shown;
  bool answered = false;
  char buffer[256];
  for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, size_t(n));
    if (!answered && shown.find("Password: ") != std::string::npos) {
      // While the password is held, no core file can be written.
      std::ifstream limits("/proc/" + std::to_string(child) + "/limits");
      std::string line;
      while (std::getline(limits, line) && !line.starts_with("Max core file size")) {
      }
      EXPECT_TRUE(line.find(" 0 ") != std::string::npos && line.find("unlimited") == line.npos)
          << line;
      EXPECT_EQ(::write(terminal, "pw\n", 3), 3);
      answered = true;
    }
  }
  int status;
  ::waitpid(child, &status, 0);
  ::close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitSuccess) << shown;
  EXPECT_EQ(shown, "Password: \r\na.cod: wrote DATA.KVN (500 bytes)\r\n");
  EXPECT_EQ(fixture::read_file(s / "DATA.KVN"), data);
}

TEST(CoddecodeProgram, FullDiskLeavesNothingBehind) {
  Scratch s("full");
  make_cipher_file(s / "a.cod", data_of(1 << 20));
  SmallMount small(s / "small", "size=256k");
  if (!small.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  const auto r =
      shell(kDecoder + " -p pw -o " + sh_quoted(small.dir) + " " + sh_quoted(s / "a.cod"));
  EXPECT_EQ(r.code, kExitIoError) << r.output;
  EXPECT_NE(r.output.find("cannot write " + (small.dir / "DATA.KVN").string() +
                          ": No space left on device"),
            std::string::npos)
      << r.output;
  EXPECT_TRUE(std::filesystem::is_empty(small.dir));
}

TEST(CoddecodeProgram, UnwritableFolderIsAClearError) {
  Scratch s("readonly");
  make_cipher_file(s / "a.cod", data_of(100));
  SmallMount ro(s / "ro", "size=64k");
  if (!ro.mounted) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  ASSERT_EQ(::mount(nullptr, ro.dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  const auto r = shell(kDecoder + " -p pw -o " + sh_quoted(ro.dir) + " " + sh_quoted(s / "a.cod"));
  EXPECT_EQ(r.code, kExitIoError) << r.output;
  EXPECT_NE(
      r.output.find("cannot create a file in " + ro.dir.string() + "/: Read-only file system"),
      std::string::npos)
      << r.output;
  EXPECT_TRUE(std::filesystem::is_empty(ro.dir));
}

TEST(CoddecodeProgram, ReplacesOnlyWithForceAndKeepsThePermissions) {
  Scratch s("force");
  const Bytes data = data_of(10);
  make_cipher_file(s / "a.cod", data);
  const std::string run =
      "cd " + sh_quoted(s.dir) + " && umask 022 && " + kDecoder + " -p pw a.cod";
  EXPECT_EQ(shell(run).code, kExitSuccess);
  EXPECT_EQ(std::filesystem::status(s / "DATA.KVN").permissions(), std::filesystem::perms(0644));
  fixture::write_file(s / "DATA.KVN", fixture::to_bytes("old"));
  std::filesystem::permissions(s / "DATA.KVN", std::filesystem::perms(0640));
  EXPECT_EQ(shell(run).code, kExitIoError);
  EXPECT_EQ(fixture::read_file(s / "DATA.KVN"), fixture::to_bytes("old"));
  EXPECT_EQ(shell(run + " -f").code, kExitSuccess);
  EXPECT_EQ(fixture::read_file(s / "DATA.KVN"), data);
  EXPECT_EQ(std::filesystem::status(s / "DATA.KVN").permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(entries(s.dir), (std::set<std::string>{"DATA.KVN", "a.cod"}));  // no temporaries
}

TEST(CoddecodeProgram, NeverWritesIntoTheInputNorOverWhatIsNoRegularFile) {
  Scratch s("targets");
  const Bytes data = data_of(3000);
  make_cipher_file(s / "a.cod", data);
  const Bytes input = fixture::read_file(s / "a.cod");
  namespace fs = std::filesystem;
  fs::create_symlink("a.cod", s / "link.cod");
  fs::create_hard_link(s / "a.cod", s / "hard.cod");
  ASSERT_EQ(::mkfifo((s / "fifo").c_str(), 0600), 0);
  fs::create_symlink("fifo", s / "fifo-link");
  fs::create_directory(s / "folder");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, (s / "socket").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A device node of our own, never the system's: as root, the fault this
  // guards against would replace it.
  const bool device = ::mknod((s / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
  const std::set<std::string> before = entries(s.dir);

  struct Case {
    const char* output;
    const char* message;
  } cases[] = {
      {"a.cod", "a.cod is the cipher file itself"},
      {"link.cod", "link.cod is the cipher file itself"},
      {"hard.cod", "hard.cod is the cipher file itself"},
      {"fifo", "fifo is not a regular file"},
      {"fifo-link", "fifo-link is not a regular file"},
      {"folder", "folder is not a regular file"},
      {"socket", "socket is not a regular file"},
      {"null", "null is not a regular file"},
  };
  for (const Case& c : cases) {
    if (std::string(c.output) == "null" && !device) continue;
    const auto r = shell("cd " + sh_quoted(s.dir) + " && timeout 20 " + kDecoder +
                         " -f -p pw --output " + c.output + " a.cod");
    EXPECT_EQ(r.code, kExitIoError) << c.output << ": " << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
  // In braces, so that the messages come to the test, not into the file.
  const auto appended =
      shell("{ cd " + sh_quoted(s.dir) + " && " + kDecoder + " -p pw --output - a.cod >> a.cod; }");
  EXPECT_EQ(appended.code, kExitIoError) << appended.output;
  EXPECT_NE(appended.output.find("standard output is the cipher file itself"), std::string::npos);

  EXPECT_EQ(fixture::read_file(s / "a.cod"), input);
  EXPECT_EQ(entries(s.dir), before);
  EXPECT_TRUE(fs::is_fifo(s / "fifo") && fs::is_directory(s / "folder") &&
              fs::is_socket(s / "socket"));
  if (device) {
    EXPECT_TRUE(fs::is_character_file(s / "null"));
  }
  ::close(sock);
}

TEST(CoddecodeProgram, WritesToAPipeThroughStandardOutput) {
  Scratch s("stdout");
  const Bytes data = data_of(200'000);
  make_cipher_file(s / "a.cod", data);
  const auto r = shell("{ cd " + sh_quoted(s.dir) + " && " + kDecoder +
                       " -p pw --output - a.cod | cat > out.bin; }");
  EXPECT_EQ(r.code, kExitSuccess) << r.output;
  EXPECT_EQ(r.output, "a.cod: wrote standard output (200000 bytes)\n");
  EXPECT_EQ(fixture::read_file(s / "out.bin"), data);
  EXPECT_EQ(entries(s.dir), (std::set<std::string>{"a.cod", "out.bin"}));
}

TEST(CoddecodeProgram, APipeAsCipherFileIsRefusedWithoutWaitingForAWriter) {
  Scratch s("fifo-in");
  ASSERT_EQ(::mkfifo((s / "in.cod").c_str(), 0600), 0);
  const auto r = shell("timeout 20 " + kDecoder + " -p pw " + sh_quoted(s / "in.cod"));
  EXPECT_EQ(r.code, kExitNotCipherFile) << r.output;
  EXPECT_NE(r.output.find("is not a regular file"), std::string::npos) << r.output;
}

TEST(CoddecodeProgram, NeverReplacesADataFileItWroteInTheSameRun) {
  Scratch s("twice");
  const Bytes first = data_of(100), second = data_of(200);
  make_cipher_file(s / "a.cod", first);
  make_cipher_file(s / "b.cod", second);
  const auto r = shell("cd " + sh_quoted(s.dir) + " && " + kDecoder + " -f -p pw a.cod b.cod");
  EXPECT_EQ(r.code, kExitSomeFailed) << r.output;
  EXPECT_NE(r.output.find("b.cod: DATA.KVN was written from a.cod earlier in this run"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(fixture::read_file(s / "DATA.KVN"), first);
}

TEST(CoddecodeProgram, AClosedStandardOutputDoesNotStopTheWork) {
  Scratch s("closed");
  make_cipher_file(s / "a.cod", data_of(100), "ONE");
  make_cipher_file(s / "b.cod", data_of(100), "TWO");
  // The reader is gone before the program starts: its standard output is a
  // pipe whose read end is already closed, so the first status line meets
  // EPIPE (and SIGPIPE, in its default disposition) whatever the timing.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::close(pipe_ends[0]);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::close(pipe_ends[1]);
    if (::chdir(s.dir.c_str()) != 0) ::_exit(126);
    ::execl(kDecoder.c_str(), "coddecode", "-p", "pw", "a.cod", "b.cod", nullptr);
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  int status;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitSuccess) << status;
  EXPECT_EQ(fixture::read_file(s / "ONE.KVN"), data_of(100));
  EXPECT_EQ(fixture::read_file(s / "TWO.KVN"), data_of(100));
}

// Waits until `pid` holds a file open in `dir` other than `input`, the data
// file being written (hidden: unnamed, or named for no one to take), and has
// written bytes into it.
bool wait_for_output(pid_t pid, const std::filesystem::path& dir, const std::string& input) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (int i = 0; i < 200'000; ++i) {
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
      const std::string target = std::filesystem::read_symlink(fd, error).string();
      struct stat file;
      // stat follows the descriptor's link to the open file, named or not.
      if (target.starts_with(dir.string() + "/") && !target.ends_with(input) &&
          ::stat(fd.path().c_str(), &file) == 0 && file.st_size > 0) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return false;
}

TEST(CoddecodeProgram, AKilledDecodeLeavesNothingBehind) {
  Scratch s("killed");
  const Bytes data = data_of(96 << 20);
  make_cipher_file(s / "a.cod", data);
  for (const int signal : {SIGKILL, SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::chdir(s.dir.c_str()) != 0) ::_exit(126);
      ::execl(kDecoder.c_str(), "coddecode", "-q", "-p", "pw", "a.cod", nullptr);
      ::_exit(127);
    }
    const bool writing = wait_for_output(child, s.dir, "a.cod");
    ::kill(child, signal);
    int status;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(writing);
    // Killed in the middle, not done before the signal came.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(entries(s.dir), std::set<std::string>{"a.cod"});
  }
}

}  // namespace
}  // namespace cod::decoder
