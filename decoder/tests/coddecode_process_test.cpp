// The built program on real file systems: standard input, a full disk and a
// folder that refuses new files, where the virtual disk cannot stand in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include "core/kernel/kernel_path.h"
#include "core/tests/fake_stub.h"
#include "decoder/exit_codes.h"
#include "decoder/tests/process_helpers.h"
#include "decoder/tests/program_fixture.h"
#include "tests/tools/cipher_file_builder.h"

namespace cod::decoder {
namespace {

using fixture::Bytes;
using test_support::data_of;
using test_support::entries;
using test_support::kDecoder;
using test_support::make_cipher_file;
using test_support::Scratch;
using test_support::sh_quoted;
using test_support::shell;
using test_support::SmallMount;
using test_support::wait_for_output;

// The password is pw, sent with a carriage return and a line feed. Both must be stripped: a
// password that kept one of them would give other data, and since a wrong password goes
// undetected, the comparison of the bytes is what would show it.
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

// In the second, a thread takes the file's pages ahead of the writer until
// the room runs short.
TEST(CoddecodeProgram, FullDiskLeavesNothingBehind) {
  const struct {
    size_t data;
    const char* room;
  } cases[] = {{1 << 20, "size=256k"}, {48 << 20, "size=24m"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    Scratch s("full");
    make_cipher_file(s / "a.cod", data_of(c.data));
    SmallMount small(s / "small", c.room);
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
}

// A data file that leaves the file system a little room: the pages taken
// ahead of the writer never take the room that the file's own last pages
// need.
TEST(CoddecodeProgram, ADataFileThatAlmostFillsTheDiskIsWritten) {
  Scratch s("almost-full");
  const Bytes data = data_of((39 << 20) - (64 << 10));
  make_cipher_file(s / "a.cod", data);
  SmallMount small(s / "small", "size=39m");
  if (!small.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  const auto r =
      shell(kDecoder + " -q -p pw -o " + sh_quoted(small.dir) + " " + sh_quoted(s / "a.cod"));
  EXPECT_EQ(r.code, kExitSuccess) << r.output;
  EXPECT_TRUE(fixture::read_file(small.dir / "DATA.KVN") == data);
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
  const auto nested =
      shell(kDecoder + " -p pw -o " + sh_quoted(ro.dir / "new") + " " + sh_quoted(s / "a.cod"));
  EXPECT_EQ(nested.code, kExitIoError) << nested.output;
  EXPECT_NE(nested.output.find("cannot make the folder " + (ro.dir / "new").string() +
                               ": Read-only file system"),
            std::string::npos)
      << nested.output;
}

// -o makes a missing folder and those above it, with the permissions that
// the umask leaves, and refuses a missing name ending in .kvn.
TEST(CoddecodeProgram, MakesTheDashOFolderAndRefusesADataFileName) {
  struct Case {
    std::string folder;
    int code;
    std::string written;  // the data file, or nothing
    std::string message;
  } cases[] = {
      {"new/dir", kExitSuccess, "new/dir/DATA.KVN", ""},
      {"./a//b/./c/", kExitSuccess, "a/b/c/DATA.KVN", ""},
      {"result.KVN", kExitUsage, "", "there is no folder result.KVN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    Scratch s("folders");
    make_cipher_file(s / "a.cod", data_of(100));
    const auto r = shell("cd " + sh_quoted(s.dir) + " && umask 027 && " + kDecoder + " -p pw -o " +
                         sh_quoted(c.folder) + " a.cod");
    EXPECT_EQ(r.code, c.code) << r.output;
    if (c.written.empty()) {
      EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
      EXPECT_EQ(entries(s.dir), std::set<std::string>{"a.cod"});
      continue;
    }
    EXPECT_EQ(fixture::read_file(s / c.written), data_of(100));
    for (std::filesystem::path folder = (s / c.written).parent_path(); folder != s.dir;
         folder = folder.parent_path()) {
      struct stat st;
      ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
      EXPECT_EQ(st.st_mode & 07777, 0750u) << folder;
    }
  }
}

TEST(CoddecodeProgram, ReplacesOnlyWithForceAndKeepsThePermissions) {
  Scratch s("force");
  const Bytes data = data_of(10);
  make_cipher_file(s / "a.cod", data);
  // The umask is fixed so that the mode of a new file is known: 0666 without the bits of 022 is
  // 0644.
  const std::string run =
      "cd " + sh_quoted(s.dir) + " && umask 022 && " + kDecoder + " -p pw a.cod";
  EXPECT_EQ(shell(run).code, kExitSuccess);
  EXPECT_EQ(std::filesystem::status(s / "DATA.KVN").permissions(), std::filesystem::perms(0644));
  fixture::write_file(s / "DATA.KVN", fixture::to_bytes("old"));
  // 0640 differs from the 0644 a fresh file gets, so the last permission check can tell a kept
  // mode from a new one.
  std::filesystem::permissions(s / "DATA.KVN", std::filesystem::perms(0640));
  EXPECT_EQ(shell(run).code, kExitIoError);
  EXPECT_EQ(fixture::read_file(s / "DATA.KVN"), fixture::to_bytes("old"));
  EXPECT_EQ(shell(run + " -f").code, kExitSuccess);
  EXPECT_EQ(fixture::read_file(s / "DATA.KVN"), data);
  EXPECT_EQ(std::filesystem::status(s / "DATA.KVN").permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(entries(s.dir), (std::set<std::string>{"DATA.KVN", "a.cod"}));  // no temporaries
}

// The flush is the slow part of putting the data file in place: a link put at
// the target meanwhile must be seen, neither replaced nor followed for the
// permission bits.
TEST(CoddecodeProgram, ALinkPutAtTheTargetDuringTheFlushIsNeitherReplacedNorFollowed) {
  if (shell("command -v strace >/dev/null").code != 0) GTEST_SKIP() << "strace is not installed";
  Scratch s("flush-swap");
  const std::filesystem::path dir = s / "d", trace = s / "trace";
  std::filesystem::create_directory(dir);
  make_cipher_file(dir / "a.cod", data_of(100'000));
  fixture::write_file(dir / "DATA.KVN", fixture::to_bytes("old"));
  fixture::write_file(dir / "other", fixture::to_bytes("other"));
  std::filesystem::permissions(dir / "other", std::filesystem::perms(0606));
  // strace holds every fsync for 3 s and writes its line as the call begins.
  const pid_t tracer = ::fork();
  ASSERT_GE(tracer, 0);
  if (tracer == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    ::execlp("strace", "strace", "-f", "-o", trace.c_str(), "-e", "trace=fsync", "-e",
             "inject=fsync:delay_enter=3000000", kDecoder.c_str(), "-f", "-p", "pw", "a.cod",
             nullptr);
    ::_exit(127);
  }
  bool flushing = false;
  for (int i = 0; i < 20'000 && !flushing; ++i) {
    std::ifstream lines(trace);
    flushing =
        std::string(std::istreambuf_iterator<char>(lines), {}).find("fsync(") != std::string::npos;
    if (!flushing) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  if (flushing) {
    std::filesystem::remove(dir / "DATA.KVN");
    std::filesystem::create_symlink("other", dir / "DATA.KVN");
  }
  int status;
  ::waitpid(tracer, &status, 0);
  ASSERT_TRUE(flushing) << "the decode was not seen in its flush";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitIoError) << status;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "DATA.KVN"));
  EXPECT_EQ(fixture::read_file(dir / "other"), fixture::to_bytes("other"));
  EXPECT_EQ(std::filesystem::status(dir / "other").permissions(), std::filesystem::perms(0606));
  EXPECT_EQ(entries(dir), (std::set<std::string>{"DATA.KVN", "a.cod", "other"}));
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
  EXPECT_EQ(r.output, "a.cod: wrote 200000 bytes to standard output\n");
  EXPECT_EQ(fixture::read_file(s / "out.bin"), data);
  EXPECT_EQ(entries(s.dir), (std::set<std::string>{"a.cod", "out.bin"}));
}

// Under a process limit the system starts only some of the threads asked
// for: the decode runs on those, down to the calling thread alone (no reader
// or writer thread either), with the same bytes; a note says so only when
// --threads was given. Root ignores the limit, so the runs take a user id of
// their own, which nothing else on the machine runs as: the limit counts all
// of a user's processes, and the same test of another build (ARM under
// qemu) may run at the same time.
TEST(CoddecodeProgram, FewerThreadsThanAskedForGiveTheSameBytes) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as a user of its own";
  if (shell("command -v setpriv && command -v prlimit").code != 0) {
    GTEST_SKIP() << "setpriv or prlimit is missing";
  }
  Scratch s("nproc");
  std::filesystem::permissions(s.dir, std::filesystem::perms::all);
  const Bytes data = data_of(6 << 20);
  make_cipher_file(s / "a.cod", data);
  const std::string user = std::to_string(47000 + ::getpid() % 1000);
  const auto run = [&](int processes, const std::string& threads) {
    std::filesystem::remove(s / "DATA.KVN");
    return shell("cd " + sh_quoted(s.dir) + " && setpriv --reuid=" + user + " --regid=" + user +
                 " --clear-groups prlimit --nproc=" + std::to_string(processes) + " " + kDecoder +
                 " -q -p pw " + threads + " a.cod");
  };
  // qemu-user runs a thread of its own beside the program's, which the
  // limit counts too (under a limit of 1 it cannot start at all), and starts
  // the program's threads at its own pace: there the note tells a number up
  // to what the limit leaves.
  const std::string emulator = COD_TEST_EMULATOR;
  const int emulator_threads = emulator.empty() ? 0 : 1;
  for (const int processes : {1, 2, 3, 6}) {
    if (processes <= emulator_threads) {
      std::printf("[ SKIPPED  ] a limit of %d process: %s cannot start its own threads under it\n",
                  processes, emulator.c_str());
      continue;
    }
    const auto asked = run(processes, "--threads 15");
    EXPECT_EQ(asked.code, kExitSuccess) << asked.output;
    // The process itself counts: the calling thread and processes - 1
    // others. The team is made before the pipeline's reader and writer
    // start, so it keeps its threads first. Without the bit-plane path there
    // is no team to start.
    const int team = processes;
    if (fastest_path().stages && emulator.empty()) {
      EXPECT_EQ(asked.output, "coddecode: a.cod: only " + std::to_string(team) +
                                  " of the 15 threads asked for could be started\n")
          << processes << " processes";
    } else if (fastest_path().stages) {
      int started = 0;
      ASSERT_EQ(
          std::sscanf(asked.output.c_str(),
                      "coddecode: a.cod: only %d of the 15 threads asked for could be started",
                      &started),
          1)
          << asked.output;
      EXPECT_GE(started, 1) << processes << " processes";
      EXPECT_LE(started, processes - emulator_threads) << processes << " processes";
    }
    EXPECT_TRUE(fixture::read_file(s / "DATA.KVN") == data) << processes << " processes";
    const auto by_default = run(processes, "");
    EXPECT_EQ(by_default.code, kExitSuccess) << by_default.output;
    EXPECT_EQ(by_default.output, "") << processes << " processes";
    EXPECT_TRUE(fixture::read_file(s / "DATA.KVN") == data) << processes << " processes";
  }
}

// A FIFO without waiting for a writer, and a socket, which cannot even be
// opened: whatever is no regular file is no cipher file.
TEST(CoddecodeProgram, WhatIsNoRegularFileIsNoCipherFile) {
  Scratch s("not-files");
  ASSERT_EQ(::mkfifo((s / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(s / "folder");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, (s / "socket").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (const char* input : {"fifo", "folder", "socket", "/dev/null"}) {
    const auto r =
        shell("cd " + sh_quoted(s.dir) + " && timeout 20 " + kDecoder + " -p pw " + input);
    EXPECT_EQ(r.code, kExitNotCipherFile) << input << ": " << r.output;
    EXPECT_EQ(r.output, "coddecode: " + std::string(input) + ": not a cipher file: " + input +
                            " is not a regular file\n");
  }
  ::close(sock);
}

// With standard output closed, the cipher file opened next would get its
// number: the program must not take it for standard output.
TEST(CoddecodeProgram, AClosedStandardOutputIsNoCipherFile) {
  Scratch s("stdout-closed");
  make_cipher_file(s / "a.cod", data_of(100));
  const auto r =
      shell("{ cd " + sh_quoted(s.dir) + " && " + kDecoder + " -p pw --output - a.cod >&-; }");
  EXPECT_EQ(r.code, kExitIoError) << r.output;
  // The text of EBADF shows that the closed descriptor was noticed. Had the cipher file been taken
  // for standard output, the refusal would say that standard output is the cipher file itself.
  EXPECT_EQ(r.output, "coddecode: a.cod: cannot write standard output: Bad file descriptor\n");
}

// Written to in place with the same size while it is read: the data file
// would mix two contents.
TEST(CoddecodeProgram, ACipherFileRewrittenWhileReadWritesNothing) {
  Scratch s("rewritten");
  make_cipher_file(s / "a.cod", data_of(96 << 20));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(s.dir.c_str()) != 0) ::_exit(126);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    ::execl(kDecoder.c_str(), "coddecode", "-q", "-p", "pw", "a.cod", nullptr);
    ::_exit(127);
  }
  const bool writing = wait_for_output(child, s.dir, "a.cod");
  {
    std::fstream in(s / "a.cod", std::ios::in | std::ios::out | std::ios::binary);
    in.seekp(1 << 20);
    in.put('x');
  }
  int status;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(writing);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitIoError) << status;
  EXPECT_EQ(entries(s.dir), std::set<std::string>{"a.cod"});
}

// Both cipher files store the same name. -f allows replacing what was there before the run, not
// what the run itself made, or the first data would be lost. One of two succeeds, hence
// kExitSomeFailed.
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

namespace cod::decoder {
namespace {

using fixture::Bytes;
using test_support::data_of;
using test_support::entries;
using test_support::kDecoder;
using test_support::make_cipher_file;
using test_support::Scratch;
using test_support::sh_quoted;
using test_support::shell;

// Adds what the terminal shows to `shown` until `until` appears in it from
// `from` on, or nothing more comes for a few seconds.
void read_terminal_until(int terminal, std::string& shown, const std::string& until,
                         size_t from = 0) {
  char buffer[256];
  while (shown.find(until, from) == std::string::npos) {
    pollfd ready = {terminal, POLLIN, 0};
    if (::poll(&ready, 1, 5000) != 1) break;
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, size_t(n));
  }
}

bool echoes(int terminal) {
  termios now;
  return ::tcgetattr(terminal, &now) == 0 && (now.c_lflag & ECHO);
}

// Whatever signal ends the program at the prompt, the terminal echoes again.
TEST(CoddecodeProgram, ASignalAtThePromptGivesTheEchoBack) {
  Scratch s("prompt-signals");
  make_cipher_file(s / "a.cod", data_of(100));
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGXCPU}) {
    SCOPED_TRACE(strsignal(signal));
    int terminal;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::chdir(s.dir.c_str()) != 0) ::_exit(126);
      ::execl(kDecoder.c_str(), "coddecode", "a.cod", nullptr);
      ::_exit(127);
    }
    // Its side of the terminal, to look at once the program has gone.
    const int side = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
    std::string shown;
    read_terminal_until(terminal, shown, "Password: ");
    EXPECT_FALSE(echoes(side));
    ::kill(child, signal);
    int status;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status << shown;
    EXPECT_TRUE(echoes(side));
    ::close(side);
    ::close(terminal);
  }
  EXPECT_EQ(entries(s.dir), std::set<std::string>{"a.cod"});
}

// Ctrl-Z at the prompt, then fg from a shell that turns echo on for itself
// meanwhile: the prompt is shown again, echo is off again, and what was
// typed before the stop is dropped rather than taken as the password's
// start.
TEST(CoddecodeProgram, AStopAtThePromptShowsThePromptAgainWithoutEcho) {
  if (shell("command -v bash >/dev/null").code != 0) GTEST_SKIP() << "bash is missing";
  Scratch s("prompt-stop");
  const Bytes data = data_of(500);
  make_cipher_file(s / "a.cod", data);
  int terminal;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(s.dir.c_str()) != 0) ::_exit(126);
    const std::string script = "set -m; " + kDecoder + " a.cod; stty echo; fg >/dev/null";
    ::execlp("bash", "bash", "--norc", "--noprofile", "-c", script.c_str(), nullptr);
    ::_exit(127);
  }
  const int side = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
  std::string shown;
  read_terminal_until(terminal, shown, "Password: ");
  ASSERT_EQ(::write(terminal, "xx", 2), 2);
  ASSERT_EQ(::write(terminal, "\x1a", 1), 1);  // Ctrl-Z
  const size_t first = shown.find("Password: ");
  read_terminal_until(terminal, shown, "Password: ", first + 1);
  const size_t again = shown.find("Password: ", first + 1);
  EXPECT_NE(again, std::string::npos) << shown;
  EXPECT_FALSE(echoes(side));
  ASSERT_EQ(::write(terminal, "pw\n", 3), 3);
  read_terminal_until(terminal, shown, "bytes)");
  int status;
  if (::waitpid(child, &status, WNOHANG) == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ::close(side);
  ::close(terminal);
  if (again != std::string::npos) {
    EXPECT_EQ(shown.find("pw", again), std::string::npos) << shown;
  }
  EXPECT_NE(shown.find("a.cod: wrote DATA.KVN (500 bytes)"), std::string::npos) << shown;
  EXPECT_TRUE(std::filesystem::exists(s / "DATA.KVN") &&
              fixture::read_file(s / "DATA.KVN") == data);
}

// Under the limits of `ulimit`: the file that meets one fails with a message
// (no signal, no abort), and the next file is still tried.
TEST(CoddecodeProgram, LimitsFailTheFileThatMeetsThemAndTheRunGoesOn) {
  if (shell("command -v prlimit >/dev/null").code != 0) GTEST_SKIP() << "prlimit is missing";
  Scratch s("limits");
  make_cipher_file(s / "big.cod", data_of(1 << 20), "BIG");
  make_cipher_file(s / "small.cod", data_of(10'000), "SMALL");
  const auto run = [&](const std::string& limit) {
    std::filesystem::remove(s / "BIG.KVN");
    std::filesystem::remove(s / "SMALL.KVN");
    return shell("cd " + sh_quoted(s.dir) + " && prlimit " + limit + " " + kDecoder +
                 " -q -p pw big.cod small.cod");
  };
  // The file size limit: SIGXFSZ would end the run.
  const auto size = run("--fsize=65536");
  EXPECT_EQ(size.code, kExitSomeFailed) << size.output;
  EXPECT_EQ(size.output, "coddecode: big.cod: cannot write BIG.KVN: File too large\n");
  EXPECT_EQ(entries(s.dir), (std::set<std::string>{"SMALL.KVN", "big.cod", "small.cod"}));
  if (std::filesystem::exists(s / "SMALL.KVN")) {
    EXPECT_TRUE(fixture::read_file(s / "SMALL.KVN") == data_of(10'000));
  }
  // The address space: the team's stacks would take what the blocks need.
  // The team is smaller instead, down to the calling thread alone.
  // qemu-user lays out the emulated program's memory in its own, which
  // needs more than these limits leave.
  const std::string emulator = COD_TEST_EMULATOR;
  if (!emulator.empty()) {
    std::printf("[ SKIPPED  ] address space limits: %s needs more for itself\n", emulator.c_str());
    return;
  }
  // At the lowest, what the first decode left to the C library's caches may
  // be too little for the second's blocks: that file fails with a message.
  for (const int kib : {16'000, 40'000, 80'000, 120'000}) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    const auto r = run("--as=" + std::to_string(kib * 1024));
    if (kib == 16'000 && r.code == kExitSomeFailed) {
      EXPECT_EQ(r.output, "coddecode: small.cod: not enough memory to decode it\n");
    } else {
      EXPECT_EQ(r.code, kExitSuccess) << r.output;
      EXPECT_EQ(r.output, "");
      EXPECT_TRUE(std::filesystem::exists(s / "SMALL.KVN") &&
                  fixture::read_file(s / "SMALL.KVN") == data_of(10'000));
    }
    EXPECT_TRUE(std::filesystem::exists(s / "BIG.KVN") &&
                fixture::read_file(s / "BIG.KVN") == data_of(1 << 20));
  }
  // Too little even for the blocks: each file fails with a message, none
  // ends the run.
  const auto starved = run("--as=" + std::to_string(8'000 * 1024));
  EXPECT_EQ(starved.code, kExitSomeFailed) << starved.output;
  EXPECT_NE(starved.output.find("coddecode: big.cod: not enough memory to decode it\n"),
            std::string::npos)
      << starved.output;
  EXPECT_TRUE(starved.output.find("coddecode: small.cod: ") != std::string::npos ||
              std::filesystem::exists(s / "SMALL.KVN"))
      << starved.output;
}

// Standard input that never ends a line is refused once it is longer than
// any password could be, not read on for ever.
TEST(CoddecodeProgram, AnEndlessPasswordLineIsRefusedAtOnce) {
  Scratch s("endless");
  make_cipher_file(s / "a.cod", data_of(100));
  struct Case {
    const char* input;
    const char* message;
  } cases[] = {
      {"/dev/zero", "coddecode: the password line is longer than 4096 bytes\n"},
      {"<(head -c 5000 /dev/zero | tr '\\0' k; yes)",
       "coddecode: the password line is longer than 4096 bytes\n"},
  };
  for (const Case& c : cases) {
    const auto r = shell("cd " + sh_quoted(s.dir) + " && timeout 10 bash -c '" + kDecoder +
                         " a.cod < " + c.input + "'");
    EXPECT_EQ(r.code, kExitUsage) << c.input << ": " << r.output;
    EXPECT_EQ(r.output.substr(0, r.output.find('\n') + 1), c.message) << c.input;
  }
  EXPECT_EQ(entries(s.dir), std::set<std::string>{"a.cod"});
}

// Exit 0 means the rename is on the disk too: the folder is flushed after
// it, and a failure to flush it is an error.
TEST(CoddecodeProgram, TheFolderIsFlushedAfterTheRename) {
  if (shell("command -v strace >/dev/null").code != 0) GTEST_SKIP() << "strace is not installed";
  Scratch s("folder-flush");
  make_cipher_file(s / "a.cod", data_of(1000));
  const std::string run =
      "cd " + sh_quoted(s.dir) + " && strace -f -qq -o /dev/null -y -e trace=fsync ";
  // The second fsync is the folder's: the data file's comes before.
  const auto failed = shell(run + "-e inject=fsync:error=EIO:when=2 " + kDecoder + " -p pw a.cod");
  EXPECT_EQ(failed.code, kExitIoError) << failed.output;
  EXPECT_EQ(failed.output, "coddecode: a.cod: cannot write DATA.KVN: Input/output error\n");
  std::filesystem::remove(s / "DATA.KVN");
  const auto traced = shell("cd " + sh_quoted(s.dir) +
                            " && strace -f -qq -y -e trace=fsync,rename,renameat2,linkat " +
                            kDecoder + " -q -p pw a.cod 2>&1 >/dev/null | grep -v exited");
  // The data file, its link or rename, then the folder.
  const size_t placed = traced.output.find("DATA.KVN");
  ASSERT_NE(placed, std::string::npos) << traced.output;
  EXPECT_NE(traced.output.find("fsync(", traced.output.find('\n', placed)), std::string::npos)
      << traced.output;
}

}  // namespace
}  // namespace cod::decoder
