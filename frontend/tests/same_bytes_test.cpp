#include "frontend/logic/same_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace kvnopen {
namespace {

// A file of `size` bytes, all 'x' but one byte at `odd_at`, made up as it
// is read, so that files larger than memory cost nothing. It records the
// largest read asked for.
class MadeUpFile : public cod::InputFile {
 public:
  explicit MadeUpFile(uint64_t size, uint64_t odd_at = UINT64_MAX) : size_(size), odd_at_(odd_at) {}

  uint64_t size() override { return size_; }
  size_t read(std::span<uint8_t> into) override {
    ++reads;
    largest_request = std::max(largest_request, into.size());
    if (fail_after_reads && reads > *fail_after_reads) throw cod::DiskError("read failed", 5);
    const size_t got = size_t(std::min<uint64_t>(into.size(), size_ - position_));
    std::memset(into.data(), 'x', got);
    if (odd_at_ >= position_ && odd_at_ < position_ + got) into[odd_at_ - position_] = 'y';
    position_ += got;
    return got;
  }
  cod::FileIdentity identity() override { return {}; }

  int reads = 0;
  size_t largest_request = 0;
  std::optional<int> fail_after_reads;

 private:
  uint64_t size_, odd_at_, position_ = 0;
};

constexpr uint64_t kMiB = 1024 * 1024;

TEST(SameBytesTest, ComparesFilesLargerThanABlock) {
  struct Case {
    uint64_t size;
    uint64_t odd_at_a, odd_at_b;
    bool same;
  };
  const uint64_t size = 64 * kMiB + 3;  // not a whole number of blocks
  for (const Case& c : {
           Case{size, UINT64_MAX, UINT64_MAX, true},
           Case{size, size - 1, size - 1, true},     // the same odd byte
           Case{size, size - 1, UINT64_MAX, false},  // a difference in the last byte
           Case{size, 0, UINT64_MAX, false},
           Case{0, UINT64_MAX, UINT64_MAX, true},
       }) {
    MadeUpFile a(c.size, c.odd_at_a), b(c.size, c.odd_at_b);
    EXPECT_EQ(SameBytes(a, b), c.same) << c.size << " " << c.odd_at_a << " " << c.odd_at_b;
    // Constant memory: no read asks for more than a block, whatever the size.
    EXPECT_LE(std::max(a.largest_request, b.largest_request), kCompareBlockBytes);
  }
}

// Lengths that agree in their low 32 bits must still count as different.
TEST(SameBytesTest, FilesOfDifferentSizesAreNeverRead) {
  MadeUpFile a(5), b(5 + (uint64_t(1) << 32));
  EXPECT_FALSE(SameBytes(a, b));
  EXPECT_EQ(a.reads + b.reads, 0);
}

TEST(SameBytesTest, AReadErrorComesThrough) {
  MadeUpFile a(kMiB), b(kMiB);
  b.fail_after_reads = 3;
  EXPECT_THROW(SameBytes(a, b), cod::DiskError);
}

}  // namespace
}  // namespace kvnopen
