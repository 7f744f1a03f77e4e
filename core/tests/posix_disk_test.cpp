// The POSIX disk's two kinds of data file while it is written: unnamed where
// the file system allows, named elsewhere (what the program's handlers of the
// ending signals remove is tested with them, in decoder/tests).
#include "core/platform/posix_disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include "core/platform/bounded_write_back.h"
#include "core/platform/platform.h"
#include "core/tests/disk_folder.h"
#include "tests/tools/unmount.h"

namespace cod {
namespace {

namespace fs = std::filesystem;

// The disk under test: with Linux's extras, whose unnamed files a test may
// turn off, or the portable form alone, whose files are always named.
#ifdef COD_TEST_PORTABLE_DISK
constexpr bool kPortable = true;
#else
constexpr bool kPortable = false;
#endif
std::unique_ptr<Disk> disk_under_test(bool unnamed) {
#ifdef COD_TEST_PORTABLE_DISK
  static_cast<void>(unnamed);
  return make_posix_disk({}, nullptr);
#else
  return make_linux_disk(unnamed);
#endif
}

struct Folder : test_support::DiskFolder {
  Folder() : DiskFolder("posix-disk") {}
};

using test_support::write_text;

// A child process that writes a named data file into `f` and waits, once
// it has said so on `ready`, to be ended by a signal.
pid_t start_named_writer(const Folder& f, const int (&ready)[2]) {
  const pid_t child = ::fork();
  if (child == 0) {
    const std::unique_ptr<NewFile> out =
        disk_under_test(false)->create_beside((f.dir / "X.KVN").string());
    write_text(*out, "partial");
    if (::write(ready[1], "r", 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  char byte;
  if (child > 0) {
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
  }
  return child;
}

TEST(PosixDisk, NamesTheFileOnlyWhenCompleteAndReplacesOnlyWhenAsked) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    Folder f;
    const std::unique_ptr<Disk> disk = disk_under_test(unnamed);
    const std::string target = (f.dir / "X.KVN").string();
    {
      const std::unique_ptr<NewFile> out = disk->create_beside(target);
      write_text(*out, "one");
      EXPECT_EQ(f.names().count("X.KVN"), 0u);
      ASSERT_TRUE(out->put_in_place(false));
    }
    {
      const std::unique_ptr<NewFile> out = disk->create_beside(target);
      write_text(*out, "two");
      EXPECT_FALSE(out->put_in_place(false));
    }
    EXPECT_EQ(f.text_of("X.KVN"), "one");
    {
      const std::unique_ptr<NewFile> out = disk->create_beside(target);
      write_text(*out, "three");
      EXPECT_TRUE(out->put_in_place(true));
    }
    EXPECT_EQ(f.text_of("X.KVN"), "three");
    { disk->create_beside(target)->write({}); }  // dropped unfinished
    EXPECT_EQ(f.names(), std::set<std::string>{"X.KVN"});
  }
}

// A link put at the target after the decoder's last check is neither
// replaced nor followed for the permission bits.
TEST(PosixDisk, NeverReplacesALinkNorTakesItsTargetsPermissions) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    Folder f;
    const std::string target = (f.dir / "X.KVN").string();
    std::ofstream(f.dir / "other") << "other";
    fs::permissions(f.dir / "other", fs::perms(0606));
    {
      const std::unique_ptr<NewFile> out = disk_under_test(unnamed)->create_beside(target);
      write_text(*out, "data");
      out->flush();
      fs::create_symlink("other", target);
      EXPECT_THROW(out->put_in_place(true), DiskError);
    }
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_EQ(f.text_of("other"), "other");
    EXPECT_EQ(f.names(), (std::set<std::string>{"X.KVN", "other"}));
  }
}

// Hidden files that a killed run left (kill -9 cannot be caught) are removed
// by the next run that writes into their folder; those of a run still
// writing, which holds their lock, and every other name stay.
TEST(PosixDisk, RemovesTheHiddenFilesOfKilledRunsOnly) {
  Folder f;
  std::ofstream(f.dir / ".coddecode-notours") << "kept";
  std::ofstream(f.dir / "a.cod") << "kept";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t killed = start_named_writer(f, ready);
  ASSERT_GT(killed, 0);
  ::kill(killed, SIGKILL);
  ::waitpid(killed, nullptr, 0);
  const std::set<std::string> left = f.names();
  ASSERT_EQ(left.size(), 3u);  // the killed run's file stays until the next run
  const pid_t writing = start_named_writer(f, ready);
  const std::set<std::string> with_live = f.names();
  {
    const std::unique_ptr<NewFile> out =
        disk_under_test(true)->create_beside((f.dir / "Y.KVN").string());
    write_text(*out, "y");
    ASSERT_TRUE(out->put_in_place(false));
  }
  std::set<std::string> expected;
  for (const std::string& name : with_live) {
    if (!left.count(name) || name == ".coddecode-notours" || name == "a.cod") expected.insert(name);
  }
  expected.insert("Y.KVN");
  EXPECT_EQ(f.names(), expected);
  EXPECT_EQ(expected.size(), 4u);  // the live run's file among them
  ::kill(writing, SIGKILL);
  ::waitpid(writing, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

// A front end shows the system's own text for the number.
TEST(PosixDisk, FailuresCarryTheSystemsErrorNumber) {
  Folder f;
  const std::unique_ptr<Disk> disk = disk_under_test(true);
  const std::string missing = (f.dir / "no such folder" / "X.KVN").string();
  for (const auto& attempt : std::initializer_list<std::function<void()>>{
           [&] { disk->open_input(missing); }, [&] { disk->create_beside(missing); },
           [&] { disk->check_file(missing); }, [&] { disk->check_file(f.dir.string()); },
           [&] { disk->copy_over(missing, (f.dir / "X.EXE").string()); },
           [&] { disk->remove(missing); }}) {
    try {
      attempt();
      ADD_FAILURE() << "no failure";
    } catch (const DiskError& error) {
      EXPECT_EQ(error.system_error, uint32_t(ENOENT)) << error.what();
    }
  }
}

// A launch copy: written over even when read-only, and left writable.
TEST(PosixDisk, CopiesOverAReadOnlyFileAndRemovesIt) {
  Folder f;
  const std::unique_ptr<Disk> disk = disk_under_test(true);
  const std::string from = (f.dir / "a.cod").string();
  const std::string to = (f.dir / "a.exe").string();
  std::ofstream(from) << "cipher";
  std::ofstream(to) << "an older and longer file";
  fs::permissions(to, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  disk->check_file(from);
  disk->copy_over(from, to);
  EXPECT_EQ(f.text_of("a.exe"), "cipher");
  EXPECT_NE(fs::status(to).permissions() & fs::perms::owner_write, fs::perms::none);
  disk->remove(to);
  EXPECT_EQ(f.names(), std::set<std::string>{"a.cod"});
}

// Longer than several stretches of write-back, in the decoder's blocks and
// in pieces that fall on no stretch's bound: every byte where it belongs,
// and no more of the file left in the page cache than the stretches still
// in flight at the end (the large pages that whole blocks get, which may
// straddle the bound of a stretch, included).
TEST(PosixDisk, ALongFileIsWholeAndMostlyOutOfTheCache) {
  constexpr size_t kMiB = 1 << 20;
  constexpr size_t kSize = 64 * kMiB + 12345;
  const std::vector<size_t> whole_blocks = {kMiB};
  const std::vector<size_t> odd_pieces = {7, kMiB + 3, 3 * kMiB - 4099, 12345};
  const auto byte_at = [](size_t i) { return uint8_t(i ^ i >> 8 ^ i >> 16 ^ i >> 24); };
  std::vector<uint8_t> content(kSize);
  for (size_t i = 0; i < kSize; ++i) content[i] = byte_at(i);
  for (const auto& [unnamed, pieces] :
       {std::pair{true, whole_blocks}, {false, whole_blocks}, {true, odd_pieces}}) {
    SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") +
                 (pieces.size() == 1 ? ", whole blocks" : ", odd pieces"));
    Folder f;
    const std::string target = (f.dir / "X.KVN").string();
    {
      const std::unique_ptr<NewFile> out = disk_under_test(unnamed)->create_beside(target);
      for (size_t at = 0, i = 0; at < kSize; ++i) {
        const size_t piece = std::min(kSize - at, pieces[i % pieces.size()]);
        out->write(std::span(content).subspan(at, piece));
        at += piece;
      }
      ASSERT_TRUE(out->put_in_place(false));
    }
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct statfs where;
    ASSERT_EQ(::fstatfs(fd, &where), 0);
    // f_type is a signed word of the platform's own width (an int on 32-bit
    // ARM); the magic numbers are positive 32-bit values.
    const auto type = static_cast<unsigned long>(where.f_type);
    if (type == TMPFS_MAGIC || type == RAMFS_MAGIC) {
      std::printf("the page cache is this file system's only store: residue not measured\n");
    } else if (kPortable) {
      // Write-back while the file is written is one of Linux's extras.
    } else {
      void* map = ::mmap(nullptr, kSize, PROT_READ, MAP_SHARED, fd, 0);
      ASSERT_NE(map, MAP_FAILED);
      const size_t page = size_t(::sysconf(_SC_PAGESIZE));
      std::vector<unsigned char> resident((kSize + page - 1) / page);
      ASSERT_EQ(::mincore(map, kSize, resident.data()), 0);
      ::munmap(map, kSize);
      const size_t cached = size_t(std::count_if(resident.begin(), resident.end(),
                                                 [](unsigned char r) { return r & 1; })) *
                            page;
      // Two stretches in flight, one being written, and a large page.
      EXPECT_LE(cached, 3 * BoundedWriteBack::kLongestStretch + 2 * kMiB)
          << cached / kMiB << " MiB";
    }
    ::close(fd);
    std::ifstream in(target, std::ios::binary);
    const std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(back.size(), kSize);
    EXPECT_TRUE(back == content) << "first difference at "
                                 << std::mismatch(back.begin(), back.end(), content.begin()).first -
                                        back.begin();
  }
}

// An ext4 file system (without a journal, which would fail first) on a loop
// device whose image lies in a small tmpfs. While a filler file takes the
// rest of the tmpfs, the device fails the writes that need new room in the
// image, as a failing disk fails them. Root only.
struct ShortOfRoomDisk {
  fs::path root = fs::temp_directory_path() / ("short-of-room-" + std::to_string(::getpid()));
  fs::path backing = root / "backing";
  fs::path dir = root / "fs";
  std::string device;
  std::string why_not;  // when it could not be made
  bool backing_mounted = false;
  bool mounted = false;

  ShortOfRoomDisk() {
    if (::geteuid() != 0) {
      why_not = "needs root (a tmpfs, a loop device and a mount)";
      return;
    }
    fs::create_directories(backing);
    fs::create_directories(dir);
    backing_mounted = ::mount("tmpfs", backing.c_str(), "tmpfs", 0, "size=96m") == 0;
    if (!backing_mounted) {
      why_not = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return;
    }
    const std::string image = (backing / "image").string();
    const std::string made =
        output_of("truncate -s 256M '" + image + "' && mkfs.ext4 -q -F -O ^has_journal '" + image +
                  "' && losetup -f --show '" + image + "'");
    if (!made.starts_with("/dev/loop")) {
      why_not = "no loop device: " + made;
      return;
    }
    device = made;
    mounted = ::mount(device.c_str(), dir.c_str(), "ext4", 0, nullptr) == 0;
    if (!mounted) why_not = std::string("cannot mount the image: ") + std::strerror(errno);
  }
  ~ShortOfRoomDisk() {
    if (mounted) fixture::unmount_when_free(dir);
    if (!device.empty()) output_of("losetup -d " + device);
    if (backing_mounted) fixture::unmount_when_free(backing);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  void take_the_room() { output_of("cat /dev/zero > '" + (backing / "filler").string() + "'"); }
  // Has the file system write what it holds, while the image has no room
  // (the disk's portable form sets no write-back going of its own), then
  // gives the room back.
  void give_it_back() {
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::syncfs(folder);
      ::close(folder);
    }
    fs::remove(backing / "filler");
  }

  // The command's first line of output (standard error too).
  static std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
      char line[512];
      if (std::fgets(line, sizeof line, pipe)) out = line;
      while (std::fgets(line, sizeof line, pipe)) {
      }
      ::pclose(pipe);
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
};

// The disk fails the writes of the file's first MiBs and takes the rest: a
// wait for write-back that saw the failure and was not heeded would leave
// the final flush nothing to report, and a file that lost data would take
// its name.
TEST(PosixDisk, AWriteBackFailureThatPassesStillFailsTheFile) {
  ShortOfRoomDisk disk;
  if (!disk.mounted) GTEST_SKIP() << disk.why_not;
  const std::vector<uint8_t> block(1 << 20, 0x5a);
  disk.take_the_room();
  try {
    const std::unique_ptr<NewFile> out =
        disk_under_test(true)->create_beside((disk.dir / "X.KVN").string());
    for (int i = 0; i < 64; ++i) {
      if (i == 8) disk.give_it_back();
      out->write(block);
    }
    EXPECT_FALSE(out->put_in_place(false)) << "placed";
    ADD_FAILURE() << "no failure";
  } catch (const DiskError& error) {
    EXPECT_TRUE(error.system_error == EIO || error.system_error == ENOSPC) << error.what();
  }
  EXPECT_FALSE(fs::exists(disk.dir / "X.KVN"));
}

}  // namespace
}  // namespace cod
