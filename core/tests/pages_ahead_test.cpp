// The pages of a tmpfs file taken ahead of its writer: the file is whole and
// exactly as long as what was written, whether the calls are made or
// refused, and no name in the folder ever shows the longer file.
#include "core/platform/pages_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/posix_disk.h"
#include "core/tests/disk_folder.h"
#include "tests/tools/unmount.h"

namespace cod {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = 1 << 20;

bool on_tmpfs(const fs::path& path) {
  struct statfs where;
  return ::statfs(path.c_str(), &where) == 0 &&
         static_cast<unsigned long>(where.f_type) == TMPFS_MAGIC;
}

// A folder on tmpfs: in /dev/shm where that is one, else a tmpfs of its own
// (root only); `why_not` says why there is none.
struct TmpfsFolder {
  fs::path dir;
  bool mounted = false;
  std::string why_not;

  TmpfsFolder() {
    const std::string name = "pages-ahead-" + std::to_string(::getpid());
    dir = (on_tmpfs("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (on_tmpfs(dir)) return;
    mounted = ::geteuid() == 0 && ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256m") == 0;
    if (!mounted) why_not = "no tmpfs here: /dev/shm is none, and mounting one needs root";
  }
  ~TmpfsFolder() {
    if (mounted) fixture::unmount_when_free(dir);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  bool usable() const { return why_not.empty(); }
};

// The system's calls, counted, checked and refused on demand.
class WatchedCalls : public PageCalls {
 public:
  int take_error = 0;      // refuses every take from the first with it, when set
  int takes_allowed = -1;  // or refuses those after this many, with ENOMEM
  int resize_error = 0;    // refuses every resize with it, when set
  uint64_t most_room = UINT64_MAX;
  uint64_t longest = UINT64_MAX;
  std::atomic<int> takes{0};
  std::atomic<bool> beyond_the_end{false};
  uint64_t longest_asked = 0;

  int resize(int fd, uint64_t length) override {
    longest_asked = std::max(longest_asked, length);
    return resize_error ? resize_error : system_page_calls().resize(fd, length);
  }
  uint64_t room(int fd) override { return std::min(most_room, system_page_calls().room(fd)); }
  uint64_t longest_file() override { return longest; }
  int take(int fd, uint64_t offset, uint64_t length) override {
    const int made = takes++;
    struct stat st;
    if (::fstat(fd, &st) != 0 || offset + length > uint64_t(st.st_size)) beyond_the_end = true;
    if (take_error) return take_error;
    if (takes_allowed >= 0 && made >= takes_allowed) return ENOMEM;
    return system_page_calls().take(fd, offset, length);
  }
};

uint8_t byte_at(uint64_t i) {
  return uint8_t(i ^ i >> 8 ^ i >> 16 ^ 0x5a);
}

TEST(PagesAhead, TheFileIsWholeAndExactlyItsLengthWithThePagesTakenOrRefused) {
  TmpfsFolder folder;
  if (!folder.usable()) GTEST_SKIP() << folder.why_not;
  constexpr uint64_t kSize = 40 * kMiB + 4099;
  const uint64_t pieces[] = {7, kMiB + 3, 3 * kMiB - 4099, 12345};
  std::vector<uint8_t> content(kSize);
  for (uint64_t i = 0; i < kSize; ++i) content[i] = byte_at(i);
  struct Case {
    const char* name;
    int take_error = 0;
    int takes_allowed = -1;
    int resize_error = 0;
    uint64_t most_room = UINT64_MAX;
    uint64_t longest = UINT64_MAX;
  } cases[] = {
      {"taken"},
      {"no such advice (an older kernel)", EINVAL},
      {"no mapping to be had", ENOMEM},
      {"refused after a few stretches", 0, 3},
      {"no longer file to be had", 0, -1, EPERM},
      // Too little room for the pages ahead: none are taken.
      {"little room left", 0, -1, 0, 4 * kMiB},
      // A limit that the whole file passes (it is not enforced here): the
      // file is never made longer than it, and pages are taken below it.
      {"a limit on a file's size", 0, -1, 0, UINT64_MAX, 24 * kMiB},
  };
  // Up to the refused one.
  const auto wanted_takes = [](const Case& c) {
    if (c.resize_error || c.most_room != UINT64_MAX) return 0;
    return c.takes_allowed >= 0 ? c.takes_allowed + 1 : 1;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedCalls calls;
    calls.take_error = c.take_error;
    calls.takes_allowed = c.takes_allowed;
    calls.resize_error = c.resize_error;
    calls.most_room = c.most_room;
    calls.longest = c.longest;
    const int fd = ::open(folder.dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    {
      PagesAhead pages(fd, calls);
      uint64_t most_beyond = 0;
      bool waited = false;
      for (uint64_t at = 0, i = 0; at < kSize; ++i) {
        const uint64_t piece = std::min(kSize - at, pieces[i % std::size(pieces)]);
        ASSERT_EQ(::write(fd, content.data() + at, piece), ssize_t(piece));
        at += piece;
        ASSERT_EQ(pages.wrote(piece), 0);
        // Once, a third of the way, the writer lets the thread make the calls
        // that the case is about, however slow the machine.
        if (!waited && at > kSize / 3) {
          waited = true;
          for (int ms = 0; ms < 2000 && calls.takes < wanted_takes(c); ++ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        struct stat st;
        ASSERT_EQ(::fstat(fd, &st), 0);
        most_beyond = std::max(most_beyond, uint64_t(st.st_size) - at);
      }
      EXPECT_LE(most_beyond, PagesAhead::kAhead + PagesAhead::kStretch);
      EXPECT_EQ(pages.finish(), 0);
    }
    struct stat st;
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(uint64_t(st.st_size), kSize);
    std::vector<uint8_t> back(kSize + 1);
    EXPECT_EQ(::pread(fd, back.data(), back.size(), 0), ssize_t(kSize));
    back.resize(kSize);
    EXPECT_TRUE(back == content) << "first difference at "
                                 << std::mismatch(back.begin(), back.end(), content.begin()).first -
                                        back.begin();
    ::close(fd);
    EXPECT_FALSE(calls.beyond_the_end) << "a stretch beyond the file's end was mapped";
    EXPECT_LE(calls.longest_asked, c.longest) << "lengthened beyond the limit";
    if (c.resize_error || c.most_room != UINT64_MAX) {
      EXPECT_EQ(calls.takes, 0) << "pages were taken beyond what was written";
    } else if (c.take_error || c.takes_allowed >= 0) {
      EXPECT_EQ(calls.takes, wanted_takes(c)) << "the thread went on after a refusal";
    } else {
      // The file's stretches but those the writer reached first.
      EXPECT_GE(calls.takes, wanted_takes(c)) << "no page was taken ahead";
    }
  }
}

// Through the disk: a data file dropped before it is complete leaves nothing,
// one put in place has exactly its length, and while it is written no name
// in the folder shows more than was written (a named one is never made longer).
TEST(PagesAhead, OnTmpfsNoNameEverShowsMoreThanWasWritten) {
  TmpfsFolder folder;
  if (!folder.usable()) GTEST_SKIP() << folder.why_not;
  constexpr uint64_t kSize = 24 * kMiB + 5;
  const std::vector<uint8_t> block(kMiB, 0xa5);
  for (const bool unnamed : {true, false}) {
    for (const bool complete : {true, false}) {
      SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") +
                   (complete ? ", put in place" : ", dropped half-way"));
      const std::string target = (folder.dir / "X.KVN").string();
      {
        const std::unique_ptr<NewFile> out = make_linux_disk(unnamed)->create_beside(target);
        const uint64_t end = complete ? kSize : kSize / 2;
        for (uint64_t at = 0; at < end;) {
          const uint64_t piece = std::min<uint64_t>(end - at, block.size());
          out->write(std::span(block).first(piece));
          at += piece;
          for (const auto& entry : fs::directory_iterator(folder.dir)) {
            ASSERT_LE(entry.file_size(), at) << entry.path().filename();
          }
        }
        if (complete) {
          ASSERT_TRUE(out->put_in_place(false));
        }
      }
      if (complete) {
        EXPECT_EQ(fs::file_size(target), kSize);
        fs::remove(target);
      }
      EXPECT_TRUE(fs::is_empty(folder.dir));
    }
  }
}

}  // namespace
}  // namespace cod
