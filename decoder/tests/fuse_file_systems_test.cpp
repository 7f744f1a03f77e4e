// The built program on the file systems that break the usual rules, mounted
// through their FUSE drivers: exFAT and FAT (names that differ in case are one
// file, no links, no no-replace rename, no permission bits) and a second
// mount of one folder (one file, two device numbers). Each test mounts one
// small image of its own and unmounts it whatever happens; without root, the
// FUSE device or the drivers, they are skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "decoder/exit_codes.h"
#include "decoder/tests/process_helpers.h"
#include "decoder/tests/program_fixture.h"

namespace cod::decoder {
namespace {

namespace fs = std::filesystem;
using test_support::data_of;
using test_support::entries;
using test_support::kDecoder;
using test_support::make_cipher_file;
using test_support::Scratch;
using test_support::sh_quoted;
using test_support::shell;
using test_support::SmallMount;

enum class Driver { kExFat, kFat, kBind };

// One FUSE mount at `dir`; for kBind, of the folder `source`.
class FuseMount {
 public:
  FuseMount(Driver driver, const Scratch& s, const fs::path& source = {})
      : dir_(s / "mnt"), image_(s / "fs.img") {
    fs::create_directories(dir_);
    if (::geteuid() != 0) {
      why_not_ = "mounting needs root";
      return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      why_not_ = "no /dev/fuse";
      return;
    }
    const auto have = [](const char* tool) {
      return shell(std::string("command -v ") + tool + " >/dev/null").code == 0;
    };
    std::string mount;
    switch (driver) {
      case Driver::kExFat:
        if (!have("mkfs.exfat") || !have("mount.exfat-fuse") || !have("losetup")) {
          why_not_ = "exfat-fuse or exfatprogs is not installed";
          return;
        }
        // The driver wants a block device: a loop device over the image.
        if (shell("truncate -s 32M " + sh_quoted(image_) + " && mkfs.exfat " + sh_quoted(image_) +
                  " >/dev/null")
                .code != 0) {
          why_not_ = "mkfs.exfat failed";
          return;
        }
        loop_ = shell("losetup --find --show " + sh_quoted(image_)).output;
        while (!loop_.empty() && loop_.back() == '\n') loop_.pop_back();
        if (!loop_.starts_with("/dev/")) {
          why_not_ = "no loop device: " + loop_;
          loop_.clear();
          return;
        }
        mount = "mount.exfat-fuse " + loop_ + " " + sh_quoted(dir_);
        break;
      case Driver::kFat:
        if (!have("mkfs.fat") || !have("fusefat")) {
          why_not_ = "fusefat or dosfstools is not installed";
          return;
        }
        if (shell("mkfs.fat -C " + sh_quoted(image_) + " 16384 >/dev/null").code != 0) {
          why_not_ = "mkfs.fat failed";
          return;
        }
        mount = "fusefat -o rw+ " + sh_quoted(image_) + " " + sh_quoted(dir_);
        break;
      case Driver::kBind:
        if (!have("bindfs")) {
          why_not_ = "bindfs is not installed";
          return;
        }
        mount = "bindfs " + sh_quoted(source) + " " + sh_quoted(dir_);
        break;
    }
    const auto r = shell(mount + " >/dev/null");
    mounted_ = r.code == 0 && shell("mountpoint -q " + sh_quoted(dir_)).code == 0;
    if (!mounted_) why_not_ = "cannot mount: " + r.output;
  }
  ~FuseMount() {
    if (mounted_) shell("umount " + sh_quoted(dir_) + " || fusermount -u " + sh_quoted(dir_));
    if (!loop_.empty()) shell("losetup -d " + loop_);
  }
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  fs::path operator/(const std::string& name) const { return dir_ / name; }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_, image_;
  std::string loop_;
  bool mounted_ = false;
  std::string why_not_;
};

#define MOUNT_OR_SKIP(mount) \
  if (!(mount).mounted()) GTEST_SKIP() << "FUSE file system not mounted: " << (mount).why_not()

bool holds_hidden_file(const fs::path& dir) {
  for (const std::string& name : entries(dir)) {
    if (name.starts_with(".coddecode-")) return true;
  }
  return false;
}

std::string in_folder(const fs::path& dir, const std::string& args) {
  return "cd " + sh_quoted(dir) + " && timeout 60 " + kDecoder + " " + args;
}

TEST(FuseFileSystems, ExFatWritesReplacesAndTakesNamesThatDifferInCaseForOne) {
  Scratch s("exfat");
  FuseMount m(Driver::kExFat, s);
  MOUNT_OR_SKIP(m);
  const fixture::Bytes data = data_of(300'000);
  make_cipher_file(m / "in.cod", data);
  const fixture::Bytes input = fixture::read_file(m / "in.cod");

  // Without the no-replace rename and without links.
  auto r = shell(in_folder(m.dir(), "-p pw in.cod"));
  EXPECT_EQ(r.code, kExitSuccess) << r.output;
  EXPECT_EQ(fixture::read_file(m / "DATA.KVN"), data);
  r = shell(in_folder(m.dir(), "-p pw in.cod"));
  EXPECT_EQ(r.code, kExitIoError) << r.output;
  EXPECT_EQ(r.output, "coddecode: in.cod: DATA.KVN exists (use --force to replace it)\n");
  r = shell(in_folder(m.dir(), "-f -p pw in.cod"));
  EXPECT_EQ(r.code, kExitSuccess) << r.output;

  // IN.COD is in.cod here, under another inode number.
  r = shell(in_folder(m.dir(), "-f -p pw --output IN.COD in.cod"));
  EXPECT_EQ(r.code, kExitIoError) << r.output;
  EXPECT_EQ(r.output, "coddecode: in.cod: IN.COD is the cipher file itself\n");
  EXPECT_EQ(fixture::read_file(m / "in.cod"), input);

  // Full-width Ａ and ａ, which DOS keeps apart, are one name here.
  make_cipher_file(m / "a.cod", data_of(100), "\x82\x60");
  make_cipher_file(m / "b.cod", data_of(200), "\x82\x81");
  r = shell(in_folder(m.dir(), "-f -p pw a.cod b.cod"));
  EXPECT_EQ(r.code, kExitSomeFailed) << r.output;
  EXPECT_NE(r.output.find("b.cod: ａ.KVN was written from a.cod earlier in this run"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(fixture::read_file(m / "Ａ.KVN"), data_of(100));
  EXPECT_FALSE(holds_hidden_file(m.dir()));
}

TEST(FuseFileSystems, FatWithoutPermissionBitsWritesAndReplaces) {
  Scratch s("fat");
  FuseMount m(Driver::kFat, s);
  MOUNT_OR_SKIP(m);
  const fixture::Bytes data = data_of(200'000);
  make_cipher_file(m / "in.cod", data);
  for (const char* force : {"", "-f "}) {
    const auto r = shell(in_folder(m.dir(), std::string(force) + "-p pw in.cod"));
    EXPECT_EQ(r.code, kExitSuccess) << force << r.output;
    EXPECT_EQ(r.output, "in.cod: wrote DATA.KVN (200000 bytes)\n");
    EXPECT_EQ(fixture::read_file(m / "DATA.KVN"), data);
  }
  EXPECT_FALSE(holds_hidden_file(m.dir()));
}

// The same file through two mounts has two identities; its size and
// modification time give it away.
TEST(FuseFileSystems, TheCipherFileThroughASecondMountIsNotReplaced) {
  Scratch s("bind");
  fs::create_directories(s / "real");
  make_cipher_file(s / "real" / "in.cod", data_of(5000));
  const fixture::Bytes input = fixture::read_file(s / "real" / "in.cod");
  FuseMount m(Driver::kBind, s, s / "real");
  MOUNT_OR_SKIP(m);
  const auto r = shell(kDecoder + " -f -p pw --output " + sh_quoted(m / "in.cod") + " " +
                       sh_quoted(s / "real" / "in.cod"));
  EXPECT_EQ(r.code, kExitIoError) << r.output;
  EXPECT_NE(r.output.find("has the cipher file's size and modification time"), std::string::npos)
      << r.output;
  EXPECT_EQ(fixture::read_file(s / "real" / "in.cod"), input);
}

// kill -9 at instants spread over whole decodes with -f: whatever a killed
// run left, the next run into the folder leaves only the data file.
void kill_at_many_instants_then_run_again(const fs::path& input, const fs::path& out) {
  const auto run = [&] {
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl(kDecoder.c_str(), "coddecode", "-q", "-f", "-p", "pw", "-o", out.c_str(),
              input.c_str(), nullptr);
      ::_exit(127);
    }
    return child;
  };
  const auto begin = std::chrono::steady_clock::now();
  int status;
  ::waitpid(run(), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const auto whole = std::chrono::steady_clock::now() - begin;
  constexpr int kKills = 24;
  for (int i = 0; i < kKills; ++i) {
    const pid_t child = run();
    std::this_thread::sleep_for(whole * (i + 1) / kKills);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  ::waitpid(run(), &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(entries(out), std::set<std::string>{"DATA.KVN"});
}

TEST(FuseFileSystems, KilledRunsLeaveNothingOnceAnotherRunCame) {
  Scratch s("kills");
  make_cipher_file(s / "in.cod", data_of(12 << 20));
  {
    SCOPED_TRACE("tmpfs");
    SmallMount tmpfs(s / "tmpfs", "size=64m");
    kill_at_many_instants_then_run_again(s / "in.cod", tmpfs.dir);
  }
  SCOPED_TRACE("exFAT");
  FuseMount m(Driver::kExFat, s);
  MOUNT_OR_SKIP(m);
  kill_at_many_instants_then_run_again(s / "in.cod", m.dir());
}

// Starts the program in `dir` with `args` (no shell), its output to nothing.
pid_t start_in(const fs::path& dir, std::vector<std::string> args) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

int exit_code_of(pid_t child) {
  int status;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A signal or a kill at any moment of a run without -f leaves, under the
// data file's name, nothing or the whole data file: never an empty file
// that the next run would refuse. The moments the name may be taken are
// held (strace): an open of the name (a placeholder), and any rename (strace
// -P misses the rename that succeeds); then random moments of a seeded
// series. While a call is held, the test looks only at the trace: a look at
// the name from here while the program renames makes exFAT's driver give
// the renamed file another number, and a signal then leaves the whole file,
// as a kill does.
void signals_leave_nothing_or_the_whole_file(const fs::path& dir, const fs::path& trace,
                                             bool hold) {
  const fixture::Bytes data = data_of(100'000);
  make_cipher_file(dir / "in.cod", data);
  const auto left_is_sound = [&] {
    if (!fs::exists(dir / "DATA.KVN")) return true;
    const bool whole = fixture::read_file(dir / "DATA.KVN") == data;
    fs::remove(dir / "DATA.KVN");
    return whole;
  };
  struct Hold {
    std::vector<std::string> strace;
    const char* call;  // as its line begins
  } holds[] = {
      {{"-P", "DATA.KVN", "-e", "trace=openat", "-e", "inject=openat:delay_exit=500000"},
       "openat("},
      {{"-e", "trace=rename", "-e", "inject=rename:delay_exit=500000"}, "rename("},
  };
  // Under an emulator strace sees the emulator's system calls, which name the
  // file another way (and by other calls) than the program's own.
  const std::string emulator = COD_TEST_EMULATOR;
  if (hold && !emulator.empty()) {
    std::printf("no held moments under %s: strace sees its calls, not the program's\n",
                emulator.c_str());
  }
  for (const int signal : {SIGTERM, SIGKILL}) {
    if (!hold || !emulator.empty() || shell("command -v strace >/dev/null").code != 0) break;
    SCOPED_TRACE(strsignal(signal));
    bool held = false;
    for (const Hold& h : holds) {
      std::vector<std::string> args = {"strace", "-o", trace.string()};
      args.insert(args.end(), h.strace.begin(), h.strace.end());
      args.insert(args.end(), {kDecoder, "-q", "-p", "pw", "in.cod"});
      fs::remove(trace);
      const pid_t tracer = start_in(dir, args);
      bool seen = false;
      for (int i = 0; i < 4000 && !seen && ::waitpid(tracer, nullptr, WNOHANG) == 0; ++i) {
        std::ifstream lines(trace);
        for (std::string line; !seen && std::getline(lines, line);) seen = line.starts_with(h.call);
        if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      if (seen) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the call is made
        // The traced program is the tracer's child.
        std::ifstream children("/proc/" + std::to_string(tracer) + "/task/" +
                               std::to_string(tracer) + "/children");
        pid_t traced = 0;
        children >> traced;
        if (traced > 0) ::kill(traced, signal);
        held = true;
      }
      ::waitpid(tracer, nullptr, 0);
      if (seen && signal != SIGKILL) {
        EXPECT_EQ(entries(dir), std::set<std::string>{"in.cod"}) << h.call;
      }
      EXPECT_TRUE(left_is_sound()) << h.call;
    }
    EXPECT_TRUE(held) << "no moment of taking the name was seen";
  }
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(exit_code_of(start_in(dir, {kDecoder, "-q", "-p", "pw", "in.cod"})), 0);
  const auto whole = std::chrono::steady_clock::now() - begin;
  ASSERT_TRUE(left_is_sound());
  std::mt19937 random(31);
  const int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGKILL};
  int unsound = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const pid_t child = start_in(dir, {kDecoder, "-q", "-p", "pw", "in.cod"});
    std::this_thread::sleep_for(whole * std::uniform_real_distribution(0.3, 1.2)(random));
    ::kill(child, signals[random() % std::size(signals)]);
    exit_code_of(child);
    if (!left_is_sound()) ++unsound;
  }
  EXPECT_EQ(unsound, 0) << "of 200";
  // What the kills left is the next run's to remove. (fusefat itself now
  // and then leaves entries of its own, named "~2" and with hex digits,
  // after a file open for writing was removed: not this program's names.)
  EXPECT_EQ(exit_code_of(start_in(dir, {kDecoder, "-q", "-p", "pw", "in.cod"})), 0);
  EXPECT_FALSE(holds_hidden_file(dir));
  EXPECT_TRUE(fs::exists(dir / "DATA.KVN") && left_is_sound());
}

TEST(FuseFileSystems, ExFatSignalsLeaveNothingOrTheWholeDataFile) {
  Scratch s("exfat-signals");
  FuseMount m(Driver::kExFat, s);
  MOUNT_OR_SKIP(m);
  signals_leave_nothing_or_the_whole_file(m.dir(), s / "trace", true);
}

TEST(FuseFileSystems, FatSignalsLeaveNothingOrTheWholeDataFile) {
  Scratch s("fat-signals");
  FuseMount m(Driver::kFat, s);
  MOUNT_OR_SKIP(m);
  signals_leave_nothing_or_the_whole_file(m.dir(), s / "trace", false);
}

// Two runs started together, one without -f and one with it, for two data
// files of one name: whatever the order, the run without -f never replaces
// what the other put there. When both say they wrote, the -f run's file
// stands.
TEST(FuseFileSystems, ARunWithoutForceNeverReplacesAnotherRunsFile) {
  Scratch s("exfat-two-runs");
  FuseMount m(Driver::kExFat, s);
  MOUNT_OR_SKIP(m);
  make_cipher_file(m / "a.cod", data_of(20'000));
  make_cipher_file(m / "b.cod", data_of(30'000));
  std::mt19937 random(32);
  int replaced = 0;
  for (int trial = 0; trial < 150; ++trial) {
    fs::remove(m / "DATA.KVN");
    const auto offset = std::chrono::microseconds(random() % 8000);
    pid_t plain, forced;
    if (random() % 2) {
      plain = start_in(m.dir(), {kDecoder, "-q", "-p", "pw", "a.cod"});
      std::this_thread::sleep_for(offset);
      forced = start_in(m.dir(), {kDecoder, "-q", "-f", "-p", "pw", "b.cod"});
    } else {
      forced = start_in(m.dir(), {kDecoder, "-q", "-f", "-p", "pw", "b.cod"});
      std::this_thread::sleep_for(offset);
      plain = start_in(m.dir(), {kDecoder, "-q", "-p", "pw", "a.cod"});
    }
    const int plain_code = exit_code_of(plain), forced_code = exit_code_of(forced);
    ASSERT_EQ(forced_code, 0);
    ASSERT_TRUE(plain_code == 0 || plain_code == kExitIoError) << plain_code;
    const fixture::Bytes there = fixture::read_file(m / "DATA.KVN");
    if (plain_code == 0 && there != data_of(30'000)) ++replaced;
    EXPECT_TRUE(there == data_of(20'000) || there == data_of(30'000));
  }
  EXPECT_EQ(replaced, 0) << "of 150";
  EXPECT_FALSE(holds_hidden_file(m.dir()));
}

// The output folder renamed while a data file is written there: the run
// fails, and its hidden file goes from the folder where it now is.
TEST(FuseFileSystems, AFolderRenamedMidRunKeepsNoHiddenFile) {
  Scratch s("exfat-moved");
  FuseMount m(Driver::kExFat, s);
  MOUNT_OR_SKIP(m);
  make_cipher_file(s / "in.cod", data_of(8 << 20));
  fs::create_directory(m / "out");
  const pid_t child =
      start_in(s.dir, {kDecoder, "-q", "-p", "pw", "-o", (m / "out").string(), "in.cod"});
  const bool writing = test_support::wait_for_output(child, m / "out", "in.cod");
  fs::rename(m / "out", m / "moved");
  const int code = exit_code_of(child);
  ASSERT_TRUE(writing);
  EXPECT_EQ(code, kExitIoError);
  EXPECT_TRUE(fs::is_empty(m / "moved")) << *entries(m / "moved").begin();
}

}  // namespace
}  // namespace cod::decoder
