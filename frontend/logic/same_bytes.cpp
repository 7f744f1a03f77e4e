#include "frontend/logic/same_bytes.h"

#include <algorithm>
#include <array>
#include <memory>

namespace kvnopen {

bool SameBytes(cod::InputFile& a, cod::InputFile& b) {
  if (a.size() != b.size()) return false;
  // On the heap: two blocks are too large for a comfortable stack frame.
  using Block = std::array<uint8_t, kCompareBlockBytes>;
  const auto block_a = std::make_unique<Block>();
  const auto block_b = std::make_unique<Block>();
  for (;;) {
    // Each read fills its block as far as the file goes.
    const size_t got_a = a.read(*block_a);
    const size_t got_b = b.read(*block_b);
    if (got_a != got_b) return false;
    if (got_a == 0) return true;
    if (!std::equal(block_a->begin(), block_a->begin() + got_a, block_b->begin())) return false;
  }
}

}  // namespace kvnopen
