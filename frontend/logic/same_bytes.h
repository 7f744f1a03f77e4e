// Whether two files hold the same bytes, read block by block: a cipher file
// may be larger than a 32-bit process can hold, so neither is read whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kvnopen {

// An open file, read from its start.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // The file's length; nothing when the system cannot tell.
  virtual std::optional<uint64_t> Size() = 0;
  // Reads up to `into.size()` bytes: how many came (0 at the end), nothing
  // on a read error. Fewer than asked may come before the end.
  virtual std::optional<size_t> Read(std::span<char> into) = 0;
};

// The size of the blocks compared at a time.
inline constexpr size_t kCompareBlockBytes = 64 * 1024;

// True when both readers hold the same bytes. Sizes are compared first, so
// files of different lengths are never read; false on any read error.
bool SameBytes(ByteReader& a, ByteReader& b);

}  // namespace kvnopen
