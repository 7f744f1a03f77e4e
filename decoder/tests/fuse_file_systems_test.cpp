// The built program on the file systems that break the usual rules, mounted
// through their FUSE drivers: exFAT and FAT (names that differ in case are one
// file, no links, no no-replace rename, no permission bits) and a second
// mount of one folder (one file, two device numbers). Each test mounts one
// small image of its own and unmounts it whatever happens; without root, the
// FUSE device or the drivers, they are skipped.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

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

}  // namespace
}  // namespace cod::decoder
