#include "frontend/logic/same_bytes.h"

#include <algorithm>
#include <array>
#include <memory>

namespace kvnopen {
namespace {

// Fills `block` as far as the file goes: how many bytes came, nothing on a
// read error. Short reads are read on, so that the two files' blocks line up.
std::optional<size_t> ReadBlock(ByteReader& reader, std::span<char> block) {
  size_t filled = 0;
  while (filled < block.size()) {
    const std::optional<size_t> got = reader.Read(block.subspan(filled));
    if (!got) return std::nullopt;
    if (*got == 0) break;
    filled += *got;
  }
  return filled;
}

}  // namespace

bool SameBytes(ByteReader& a, ByteReader& b) {
  const std::optional<uint64_t> size_a = a.Size();
  const std::optional<uint64_t> size_b = b.Size();
  if (!size_a || !size_b || *size_a != *size_b) return false;
  // On the heap: two blocks are too large for a comfortable stack frame.
  using Block = std::array<char, kCompareBlockBytes>;
  const auto block_a = std::make_unique<Block>();
  const auto block_b = std::make_unique<Block>();
  for (;;) {
    const std::optional<size_t> got_a = ReadBlock(a, *block_a);
    const std::optional<size_t> got_b = ReadBlock(b, *block_b);
    if (!got_a || !got_b || *got_a != *got_b) return false;
    if (*got_a == 0) return true;
    if (!std::equal(block_a->begin(), block_a->begin() + *got_a, block_b->begin())) return false;
  }
}

}  // namespace kvnopen
