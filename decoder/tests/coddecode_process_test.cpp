// The built program on real file systems: standard input, a full disk and a
// folder that refuses new files, where the virtual disk cannot stand in.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cipher_file_builder.h"
#include "exit_codes.h"
#include "fake_stub.h"
#include "process_helpers.h"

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

void make_cipher_file(const std::filesystem::path& path, const Bytes& data) {
  fixture::write_file(path, fixture::build_cipher_file(
                                testing::fake_stub(), {"DATA", fixture::to_bytes("pw"), data, {}}));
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
    ::chdir(s.dir.c_str());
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
      ::write(terminal, "pw\n", 3);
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
  EXPECT_NE(r.output.find("No space left on device"), std::string::npos) << r.output;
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

TEST(CoddecodeProgram, ReplacesOnlyWithForceAndKeepsTheUsualPermissions) {
  Scratch s("force");
  const Bytes data = data_of(10);
  make_cipher_file(s / "a.cod", data);
  fixture::write_file(s / "DATA.KVN", fixture::to_bytes("old"));
  const std::string run =
      "cd " + sh_quoted(s.dir) + " && umask 022 && " + kDecoder + " -p pw a.cod";
  EXPECT_EQ(shell(run).code, kExitIoError);
  EXPECT_EQ(fixture::read_file(s / "DATA.KVN"), fixture::to_bytes("old"));
  EXPECT_EQ(shell(run + " -f").code, kExitSuccess);
  EXPECT_EQ(fixture::read_file(s / "DATA.KVN"), data);
  const auto perms = std::filesystem::status(s / "DATA.KVN").permissions();
  EXPECT_EQ(perms, std::filesystem::perms(0644));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.dir), {}), 2);  // no temporaries
}

}  // namespace
}  // namespace cod::decoder
