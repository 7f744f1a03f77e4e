// The write-back of a new file over a disk that records its calls, fails
// the ones it is told to, and takes as long for a wait as its speed says.
#include "core/platform/bounded_write_back.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace cod {
namespace {

constexpr uint64_t kMiB = 1 << 20;

class FakeCalls : public WriteBackCalls {
 public:
  struct Range {
    uint64_t offset, length;
    bool operator==(const Range&) const = default;
  };
  std::vector<Range> starts, waits, drops;
  // The call of that kind and number (from 0) that fails, with this error.
  char failing_kind = 0;
  size_t failing_call = 0;
  int error = 0;
  double bytes_per_second = 1e12;
  // Every other wait takes nothing, the others twice as long: a disk, or a
  // limit on it, that finishes its writes in bursts.
  bool bursts = false;

  int start(int fd, uint64_t offset, uint64_t length) override {
    EXPECT_EQ(fd, kFd);
    starts.push_back({offset, length});
    return failing('s', starts.size());
  }
  int wait(int fd, uint64_t offset, uint64_t length) override {
    EXPECT_EQ(fd, kFd);
    waits.push_back({offset, length});
    const double seconds = double(length) / bytes_per_second;
    if (!bursts) {
      clock_ += std::chrono::nanoseconds(int64_t(seconds * 1e9));
    } else if (waits.size() % 2 == 0) {
      clock_ += std::chrono::nanoseconds(int64_t(2 * seconds * 1e9));
    }
    return failing('w', waits.size());
  }
  void drop(int fd, uint64_t offset, uint64_t length) override {
    EXPECT_EQ(fd, kFd);
    drops.push_back({offset, length});
  }
  std::chrono::steady_clock::time_point now() override { return clock_; }

  uint64_t started() const {
    return starts.empty() ? 0 : starts.back().offset + starts.back().length;
  }
  uint64_t waited() const { return waits.empty() ? 0 : waits.back().offset + waits.back().length; }

  static constexpr int kFd = 7;

 private:
  int failing(char kind, size_t count) const {
    return kind == failing_kind && count == failing_call + 1 ? error : 0;
  }
  std::chrono::steady_clock::time_point clock_;
};

// Each range begins where the one before ended, from 0.
void expect_contiguous(const std::vector<FakeCalls::Range>& ranges, const std::string& what) {
  uint64_t at = 0;
  for (const FakeCalls::Range& r : ranges) {
    EXPECT_EQ(r.offset, at) << what;
    EXPECT_GT(r.length, 0u) << what;
    at = r.offset + r.length;
  }
}

TEST(BoundedWriteBack, HandsEveryWholeStretchToTheDiskAndKeepsTwoInFlight) {
  struct Case {
    const char* name;
    std::vector<uint64_t> pieces;  // repeated until the file is long enough
  };
  const Case cases[] = {
      {"head then whole blocks", {7, kMiB - 7, kMiB}},
      {"pieces off every bound", {3 * kMiB + 5, 4095, 1}},
      {"one write of many stretches", {45 * kMiB + 3}},
      {"a page less than a stretch", {8 * kMiB - 4096}},
  };
  for (const Case& c : cases) {
    FakeCalls calls;
    BoundedWriteBack write_back(FakeCalls::kFd, calls);
    uint64_t written = 0;
    for (size_t i = 0; written < 60 * kMiB; ++i) {
      const uint64_t piece = c.pieces[i % c.pieces.size()];
      written += piece;
      ASSERT_EQ(write_back.wrote(piece), 0) << c.name;
      // Everything but the stretch being written is on its way to the disk,
      // and at most two stretches of it are not yet on the disk.
      EXPECT_LE(calls.started(), written) << c.name;
      EXPECT_LT(written - calls.started(), BoundedWriteBack::kLongestStretch) << c.name;
      EXPECT_LE(calls.started() - calls.waited(), 2 * BoundedWriteBack::kLongestStretch) << c.name;
    }
    EXPECT_GE(calls.waited(), written - 3 * BoundedWriteBack::kLongestStretch) << c.name;
    expect_contiguous(calls.starts, std::string(c.name) + ": starts");
    expect_contiguous(calls.waits, std::string(c.name) + ": waits");
    // Only pages the disk has written are dropped, and all of them.
    ASSERT_EQ(calls.drops.size(), calls.waits.size()) << c.name;
    for (size_t i = 0; i < calls.waits.size(); ++i) {
      const FakeCalls::Range &drop = calls.drops[i], &wait = calls.waits[i];
      EXPECT_EQ(drop.offset + drop.length, wait.offset + wait.length) << c.name;
      EXPECT_LE(drop.offset, wait.offset) << c.name;
    }
    // Each stretch at a multiple of its length: the page cache's large pages
    // never straddle two, where dropping either range would leave them.
    for (const FakeCalls::Range& r : calls.starts) {
      EXPECT_EQ(r.length % 4096, 0u) << c.name;
      EXPECT_EQ(r.offset % r.length, 0u) << c.name << ": " << r.offset << " + " << r.length;
    }
  }
}

TEST(BoundedWriteBack, AFailedCallFailsTheWriteUnlessTheFirstIsRefused) {
  struct Case {
    char kind;    // 's' start, 'w' wait
    size_t call;  // which one of that kind, from 0
    int error;
    int expected;  // what the write that made the call gives
  };
  const Case cases[] = {
      // A wait has taken the write-back error: the final flush would not see it.
      {'w', 0, EIO, EIO},
      {'w', 3, ENOSPC, ENOSPC},
      {'s', 0, EIO, EIO},
      // A file system without write-back of ranges leaves it all to the flush.
      {'s', 0, EINVAL, 0},
      {'s', 0, ESPIPE, 0},
      {'s', 0, ENOSYS, 0},
      // Refused once it has worked: no file system does that, so it is an error.
      {'s', 2, EINVAL, EINVAL},
  };
  for (const Case& c : cases) {
    // Streamed, not joined with +: GCC 12 at -O3 takes that join for an
    // overlapping copy (-Wrestrict, a false alarm).
    SCOPED_TRACE(testing::Message() << c.kind << c.call << ' ' << std::strerror(c.error));
    FakeCalls calls;
    calls.failing_kind = c.kind;
    calls.failing_call = c.call;
    calls.error = c.error;
    BoundedWriteBack write_back(FakeCalls::kFd, calls);
    int result = 0;
    for (int block = 0; block < 80 && result == 0; ++block) result = write_back.wrote(kMiB);
    EXPECT_EQ(result, c.expected);
    if (c.expected != 0) {
      // The write that made the failing call is the one that fails.
      EXPECT_EQ((c.kind == 's' ? calls.starts : calls.waits).size(), c.call + 1);
    } else {
      EXPECT_EQ(calls.starts.size(), 1u);  // and nothing more is asked
      EXPECT_TRUE(calls.waits.empty());
    }
  }
}

// Two stretches are in flight between the writes; an interrupted run waits
// for them to reach the disk before it ends.
TEST(BoundedWriteBack, KeepsAThirdOfASecondOfTheDisksTimeInFlightFromTheStart) {
  struct Case {
    double megabytes_per_second;
    bool bursts;
    uint64_t stretch_at_last;
  };
  const Case cases[] = {
      {5, false, 256 << 10},  // an old USB stick
      {20, false, kMiB},
      {20, true, kMiB},
      {80, false, 4 * kMiB},
      {500, false, BoundedWriteBack::kLongestStretch},  // a disk: long stretches, fewer calls
      {5000, true, BoundedWriteBack::kLongestStretch},
  };
  for (const Case& c : cases) {
    const std::string name =
        std::to_string(int(c.megabytes_per_second)) + " MB/s" + (c.bursts ? " in bursts" : "");
    FakeCalls calls;
    calls.bytes_per_second = c.megabytes_per_second * 1e6;
    calls.bursts = c.bursts;
    BoundedWriteBack write_back(FakeCalls::kFd, calls);
    for (int block = 0; block < 200; ++block) {
      ASSERT_EQ(write_back.wrote(kMiB), 0);
      EXPECT_LE(double(calls.started() - calls.waited()) / calls.bytes_per_second, 0.35)
          << name << ", block " << block;
    }
    EXPECT_EQ(calls.starts.back().length, c.stretch_at_last) << name;
  }
  // A disk that slows down for a while gets short stretches, then long ones
  // again.
  FakeCalls calls;
  BoundedWriteBack write_back(FakeCalls::kFd, calls);
  for (const double megabytes_per_second : {1000, 10, 1000}) {
    calls.bytes_per_second = megabytes_per_second * 1e6;
    for (int block = 0; block < 50; ++block) ASSERT_EQ(write_back.wrote(kMiB), 0);
    const uint64_t stretch = calls.starts.back().length;
    if (megabytes_per_second < 100) {
      EXPECT_LE(double(stretch) / calls.bytes_per_second, 0.1);
    } else {
      EXPECT_EQ(stretch, BoundedWriteBack::kLongestStretch);
    }
  }
}

}  // namespace
}  // namespace cod
