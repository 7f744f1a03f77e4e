// The payload cipher for the host decoder: the same transform as
// cod::PayloadCipher, with its state and key cursor carried across calls so
// that a body may be fed in buffers of any size. Whole tiles go through the
// bit-plane form on the fastest path the CPU offers; what is left of a buffer
// goes through the serial loop.
//
// With more than one thread, a large buffer is cut into groups of one chunk
// per thread, and each thread works through its chunk's eight planes, waiting
// after each plane for the bit its chunk really starts with (see
// bitplane_tile.h): the bit after the chunk before, which the thread before
// hands on. It waits for that one thread only, never for all, so a thread held
// up for a moment delays the others only when they catch up with it. A buffer too small to give
// every thread a worthwhile chunk is shared among fewer; one too small for two stays on the calling
// thread, as does the serial path, which has no planes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/kernel/bitplane_tile.h"
#include "core/kernel/kernel_path.h"
#include "core/kernel/team_size_choice.h"
#include "core/kernel/worker_team.h"
#include "format/cod_transforms.h"

namespace cod {

class PayloadKernel {
 public:
  // `password` has at least 2 bytes. Runs on fastest_path(), on the calling
  // thread.
  explicit PayloadKernel(std::span<const uint8_t> password);

  // How a buffer that may be shared is: among as many members as it has
  // chunks for, or among as many as the calls so far show to pay (see
  // team_size_choice.h), which is never much slower than one thread.
  enum class Sharing { kWholeTeam, kMeasured };

  // Runs on `path` with up to `threads` threads (the caller's among them);
  // throws std::invalid_argument when the path is not available.
  PayloadKernel(std::span<const uint8_t> password, const KernelPath& path, unsigned threads = 1,
                Sharing sharing = Sharing::kWholeTeam);
  // Clears every copy of the password and everything keyed from it.
  ~PayloadKernel();

  // Deciphers in.size() bytes into out (out.size() >= in.size(); they may be
  // the same memory). Without `share` it stays on the calling thread.
  void decipher(std::span<const uint8_t> in, std::span<uint8_t> out, bool share = true);

  const KernelPath& path() const { return *path_; }
  // The threads a large buffer is shared among: 1 on the serial path.
  unsigned threads() const { return team_ ? team_->members() : 1; }
  // Of the threads asked for, those the system would not start.
  unsigned threads_refused() const { return asked_threads_ - threads(); }

  // A chunk of a group is at least this long: below it the meetings after
  // each plane cost more than the threads save;
  static constexpr size_t kMinChunkBytes = 32 * bitplane::kTileBytes;
  // and at most this long, so that its planes stay near the core's own cache.
  static constexpr size_t kMaxChunkBytes = 64 * bitplane::kTileBytes;

 private:
  class ChunkJob;

  // Returns how many bytes from the start it deciphered.
  size_t decipher_in_groups(std::span<const uint8_t> in, std::span<uint8_t> out, unsigned members);
  void decipher_on_caller(std::span<const uint8_t> in, std::span<uint8_t> out);
  const uint8_t* keys_at(size_t key) const { return key_stream_.data() + key; }

  std::vector<uint8_t> password_;
  PayloadCipher<size_t> cipher_;
  const KernelPath* path_;
  const bitplane::TileStages* stages_ = nullptr;
  // The password from its last byte to its first, over and over, long enough
  // that a tile's keys lie in one piece from any starting cursor.
  std::vector<uint8_t> key_stream_;
  std::unique_ptr<WorkerTeam> team_;
  unsigned asked_threads_ = 1;
  std::optional<TeamSizeChoice> choice_;  // with Sharing::kMeasured
  // Each member's planes for the tiles of its chunk, left untouched (and so
  // out of the process's memory) until a buffer is shared with it.
  std::vector<std::unique_ptr<bitplane::TilePlanes[]>> chunk_planes_;
  // The members whose planes a buffer was shared with, and so to be cleared.
  unsigned planes_used_ = 0;
  // Plane k's bit in the state after member m's chunk of group g (counted
  // from 1 in each call), as (g << 1 | bit) in [m].bits[g % 2][k], for the
  // member after m; member 0 takes the last member's, of the group before.
  // Two groups' slots suffice: no member can get two groups ahead of another.
  struct alignas(64) ChunkExits {
    std::atomic<uint32_t> bits[2][bitplane::kPlanes];
  };
  std::unique_ptr<ChunkExits[]> chunk_exits_;
};

}  // namespace cod
