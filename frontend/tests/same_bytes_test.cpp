#include "frontend/logic/same_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace kvnopen {
namespace {

// A file of `size` bytes, all 'x' but one byte at `odd_at`, made up as it
// is read, so that files larger than memory cost nothing. It hands out at
// most `chunk` bytes a read and records the largest read asked for.
class MadeUpFile : public ByteReader {
 public:
  MadeUpFile(uint64_t size, size_t chunk, uint64_t odd_at = UINT64_MAX)
      : size_(size), chunk_(chunk), odd_at_(odd_at) {}

  std::optional<uint64_t> Size() override { return size_; }
  std::optional<size_t> Read(std::span<char> into) override {
    ++reads;
    largest_request = std::max(largest_request, into.size());
    if (fail_after_reads && reads > *fail_after_reads) return std::nullopt;
    const size_t got = size_t(std::min<uint64_t>({into.size(), chunk_, size_ - position_}));
    std::memset(into.data(), 'x', got);
    if (odd_at_ >= position_ && odd_at_ < position_ + got) into[odd_at_ - position_] = 'y';
    position_ += got;
    return got;
  }

  int reads = 0;
  size_t largest_request = 0;
  std::optional<int> fail_after_reads;

 private:
  uint64_t size_, chunk_, odd_at_, position_ = 0;
};

constexpr uint64_t kMiB = 1024 * 1024;

TEST(SameBytesTest, ComparesFilesLargerThanABlockWhateverTheirReadsReturn) {
  struct Case {
    uint64_t size;
    size_t chunk_a, chunk_b;
    uint64_t odd_at_a, odd_at_b;
    bool same;
  };
  const uint64_t size = 64 * kMiB + 3;  // not a whole number of blocks
  for (const Case& c : {
           Case{size, kCompareBlockBytes, kCompareBlockBytes, UINT64_MAX, UINT64_MAX, true},
           Case{size, 1000, 4093, UINT64_MAX, UINT64_MAX, true},  // short reads that never line up
           Case{size, 1000, 4093, size - 1, size - 1, true},      // the same odd byte
           Case{size, 1000, 4093, size - 1, UINT64_MAX, false},   // a difference in the last byte
           Case{size, kCompareBlockBytes, 7, 0, UINT64_MAX, false},
           Case{0, 1, 1, UINT64_MAX, UINT64_MAX, true},
       }) {
    MadeUpFile a(c.size, c.chunk_a, c.odd_at_a), b(c.size, c.chunk_b, c.odd_at_b);
    EXPECT_EQ(SameBytes(a, b), c.same) << c.chunk_a << " " << c.chunk_b << " " << c.odd_at_a;
    // Constant memory: no read asks for more than a block, whatever the size.
    EXPECT_LE(std::max(a.largest_request, b.largest_request), kCompareBlockBytes);
  }
}

// Lengths that agree in their low 32 bits must still count as different.
TEST(SameBytesTest, FilesOfDifferentSizesAreNeverRead) {
  MadeUpFile a(5, kCompareBlockBytes), b(5 + (uint64_t(1) << 32), kCompareBlockBytes);
  EXPECT_FALSE(SameBytes(a, b));
  EXPECT_EQ(a.reads + b.reads, 0);
}

TEST(SameBytesTest, AReadErrorOrAnUnknownSizeIsNotTheSame) {
  MadeUpFile a(kMiB, kCompareBlockBytes), b(kMiB, kCompareBlockBytes);
  b.fail_after_reads = 3;
  EXPECT_FALSE(SameBytes(a, b));

  class NoSize : public MadeUpFile {
   public:
    using MadeUpFile::MadeUpFile;
    std::optional<uint64_t> Size() override { return std::nullopt; }
  } c(kMiB, kCompareBlockBytes);
  MadeUpFile d(kMiB, kCompareBlockBytes);
  EXPECT_FALSE(SameBytes(c, d));
}

}  // namespace
}  // namespace kvnopen
