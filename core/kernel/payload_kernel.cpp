#include "core/kernel/payload_kernel.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>

#include "core/memory/secret_memory.h"

namespace cod {
namespace {

using bitplane::kPlanes;
using bitplane::kTileBytes;

// One tile on the calling thread.
uint8_t decipher_whole_tile(const KernelPath& path, const uint8_t* in, uint8_t* out,
                            const uint8_t* keys, uint8_t state) {
  if (path.whole_tile) return path.whole_tile(in, out, keys, state);
  return bitplane::decipher_tile(*path.stages, in, out, keys, state);
}

}  // namespace

// One call's groups, worked by every member of the team: member m takes
// chunk m of each group. Every member follows the same sequence of groups.
class PayloadKernel::ChunkJob {
 public:
  ChunkJob(PayloadKernel& kernel, std::span<const uint8_t> in, std::span<uint8_t> out,
           unsigned members)
      : kernel_(kernel), in_(in), out_(out), members_(members) {}

  // Runs once in each member. cipher_ must not change meanwhile, since every member takes the
  // entering state and first key from it.
  void operator()(unsigned member) {
    WorkerTeam& team = *kernel_.team_;
    const unsigned members = members_;
    const bitplane::TileStages& stages = *kernel_.stages_;
    bitplane::TilePlanes* planes = kernel_.chunk_planes_[member].get();
    ChunkExits& exits = kernel_.chunk_exits_[member];
    const ChunkExits& exits_before = kernel_.chunk_exits_[member == 0 ? members - 1 : member - 1];
    const uint8_t state = kernel_.cipher_.state;
    const size_t length = kernel_.password_.size();
    const size_t first_key = length - 1 - kernel_.cipher_.cursor;
    uint32_t group = 0;
    size_t at = 0;
    while (in_.size() - at >= members * kMinChunkBytes) {
      // An equal share, cut to whole tiles and capped at 64 of them. With 2 members and 1,000,000
      // bytes, the first group has chunks of 262,144 bytes; 475,712 remain, so the second has
      // chunks of 58 tiles, 237,568 bytes, and the last 576 bytes are left to the caller.
      const size_t chunk =
          std::min(kMaxChunkBytes, (in_.size() - at) / members / kTileBytes * kTileBytes);
      const size_t tiles = chunk / kTileBytes;
      const size_t begin = at + member * chunk;
      auto keys = [&](size_t tile) {
        return kernel_.keys_at((first_key + begin + tile * kTileBytes) % length);
      };
      for (size_t tile = 0; tile < tiles; ++tile) {
        stages.split(in_.data() + begin + tile * kTileBytes, keys(tile), planes[tile]);
      }
      ++group;
      uint8_t flips = 0;
      for (int k = 0; k < kPlanes; ++k) {
        const bool flip_below = k > 0 && (flips >> (k - 1) & 1);
        // The guess of 0 enters the first tile only; from there each tile's exit bit enters the
        // next, so the loop ends with the chunk's exit bit under that guess.
        bool bit = false;
        for (size_t tile = 0; tile < tiles; ++tile) {
          bit = stages.plane(planes[tile], k, flip_below, bit);
        }
        // The true bit entering this chunk is the bit after the chunk before
        // it; a 1 flips the whole plane.
        bool entering;
        if (member == 0 && group == 1) {
          entering = (state >> k & 1) != 0;
        } else {
          const uint32_t from = member == 0 ? group - 1 : group;
          entering = (team.wait_until(exits_before.bits[from % 2][k],
                                      [from](uint32_t posted) { return posted >> 1 == from; }) &
                      1) != 0;
        }
        flips |= uint8_t(entering << k);
        // Entering with 1 inverts the exit bit too, hence the comparison. In group 3 an exit bit
        // of 0 is posted as 6 in slot 1; the reader accepts it because 6 >> 1 is 3, whereas group
        // 1 left a 2 or 3 there.
        team.post(exits.bits[group % 2][k], group << 1 | uint32_t(entering != bit));
      }
      for (size_t tile = 0; tile < tiles; ++tile) {
        const size_t offset = begin + tile * kTileBytes;
        // Has to wait for all eight entering bits in flips. The output may overwrite the input
        // here because the chunk's planes are already taken from it and no other member reads
        // these bytes.
        stages.join(planes[tile], in_.data() + offset, keys(tile), flips, out_.data() + offset);
      }
      at += members * chunk;
    }
    // All members reach the same counts, so a single writer is enough and avoids a data race.
    if (member == 0) {
      groups_ = group;
      done_ = at;
    }
  }

  uint32_t groups() const { return groups_; }
  size_t done() const { return done_; }

 private:
  PayloadKernel& kernel_;
  std::span<const uint8_t> in_;
  std::span<uint8_t> out_;
  unsigned members_;
  uint32_t groups_ = 0;
  size_t done_ = 0;
};

PayloadKernel::PayloadKernel(std::span<const uint8_t> password)
    : PayloadKernel(password, fastest_path()) {}

PayloadKernel::PayloadKernel(std::span<const uint8_t> password, const KernelPath& path,
                             unsigned threads, Sharing sharing)
    : password_(password.begin(), password.end()), path_(&path), stages_(path.stages) {
  if (!path.available()) {
    throw std::invalid_argument("payload kernel path not available: " + std::string(path.name));
  }
  const size_t length = password_.size();
  cipher_.begin(password_.data(), length);
  if (!stages_) return;
  key_stream_.resize(length - 1 + kTileBytes);
  for (size_t i = 0; i < key_stream_.size(); ++i) {
    key_stream_[i] = password_[length - 1 - i % length];
  }
  if (threads > 1) {
    asked_threads_ = threads;
    // Each member's planes before the team's threads: where memory is short
    // (a limit on the address space), the threads' stacks then get what is
    // left and the team is smaller, instead of the planes failing once the
    // stacks hold it all. Members without planes are not started.
    chunk_exits_.reset(new ChunkExits[threads]);
    chunk_planes_.resize(threads);
    unsigned planned = 0;
    try {
      for (; planned < threads; ++planned) {
        chunk_planes_[planned].reset(new bitplane::TilePlanes[kMaxChunkBytes / kTileBytes]);
      }
    } catch (const std::bad_alloc&) {
    }
    if (planned > 1) team_ = std::make_unique<WorkerTeam>(planned);
    // The system may have given fewer threads than asked for.
    const unsigned members = team_ ? team_->members() : 1;
    chunk_planes_.resize(members);
    if (team_ && sharing == Sharing::kMeasured) choice_.emplace(members);
  }
}

PayloadKernel::~PayloadKernel() {
  wipe(password_);
  wipe(key_stream_);
  // Their mix planes hold the key bytes; the planes of members that no
  // buffer was shared with were never touched, and clearing them would only
  // bring them into memory: 557 KiB a member, 8 MiB of fresh pages for a
  // team of 15 that shared a few buffers between two.
  for (unsigned m = 0; m < planes_used_; ++m) {
    wipe_bytes(
        std::as_writable_bytes(std::span(chunk_planes_[m].get(), kMaxChunkBytes / kTileBytes)));
  }
}

void PayloadKernel::decipher(std::span<const uint8_t> in, std::span<uint8_t> out, bool share) {
  size_t done = 0;
  // 300,000 bytes give 2 members even in a team of 8. Below one minimum chunk this is 0, which
  // keeps the buffer on the caller just as 1 does.
  size_t members =
      team_ && share ? std::min<size_t>(team_->members(), in.size() / kMinChunkBytes) : 1;
  const auto start = std::chrono::steady_clock::now();
  if (choice_) members = choice_->members(unsigned(members));
  if (members > 1) done = decipher_in_groups(in, out, unsigned(members));
  decipher_on_caller(in.subspan(done), out.subspan(done));
  if (choice_)
    choice_->took(unsigned(members), in.size(), std::chrono::steady_clock::now() - start);
}

size_t PayloadKernel::decipher_in_groups(std::span<const uint8_t> in, std::span<uint8_t> out,
                                         unsigned members) {
  // Group numbers start again in each call: no slot may hold one of this
  // call's numbers from an earlier call.
  for (unsigned m = 0; m < members; ++m) {
    for (auto& group_bits : chunk_exits_[m].bits) {
      for (auto& bit : group_bits) bit.store(0, std::memory_order_relaxed);
    }
  }
  planes_used_ = std::max(planes_used_, members);
  ChunkJob job(*this, in, out, members);
  team_->run(job, members);
  if (job.groups() == 0) return 0;
  const ChunkExits& last = chunk_exits_[members - 1];
  uint8_t state = 0;
  for (int k = 0; k < kPlanes; ++k) {
    state |= uint8_t((last.bits[job.groups() % 2][k].load(std::memory_order_relaxed) & 1) << k);
  }
  cipher_.state = state;
  const size_t length = password_.size();
  cipher_.cursor = length - 1 - (length - 1 - cipher_.cursor + job.done()) % length;
  return job.done();
}

void PayloadKernel::decipher_on_caller(std::span<const uint8_t> in, std::span<uint8_t> out) {
  const uint8_t* from = in.data();
  uint8_t* to = out.data();
  size_t left = in.size();
  if (stages_ && left >= kTileBytes) {
    const size_t length = password_.size();
    size_t key = length - 1 - cipher_.cursor;
    uint8_t state = cipher_.state;
    for (; left >= kTileBytes; left -= kTileBytes) {
      state = decipher_whole_tile(*path_, from, to, keys_at(key), state);
      from += kTileBytes;
      to += kTileBytes;
      key = (key + kTileBytes) % length;
    }
    cipher_.state = state;
    cipher_.cursor = length - 1 - key;
  }
  cipher_.decipher(password_.data(), password_.size(), from, to, left);
}

}  // namespace cod
