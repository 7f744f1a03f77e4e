// The decode loop's three stages on their own threads: one reads the payload,
// the calling thread deciphers, one writes the data file. They pass a small
// ring of blocks round, so the system's two copies (out of the cipher file's
// page cache, into the data file's) and the filling of the new file's pages
// run beside the deciphering instead of after it; a block small enough to
// stay in the core's cache between the three is faster than a big one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "core/cipher_file_reader.h"
#include "core/decode_observer.h"
#include "core/disk.h"

namespace cod {

// Payload bytes read, deciphered and written per step: the ring's blocks,
// beyond which memory does not grow.
inline constexpr size_t kStreamBlockSize = 1 << 20;

// One block being read, one deciphered, one written, and one to spare, so
// that a stage that runs ahead for a moment does not wait at once.
inline constexpr size_t kPipelineBlocks = 4;

// The middle stage's work on one block; `at` is the block's payload offset.
// `share` says that the writer has waited for the middle stage during each
// of the last few blocks: the middle stage is the slowest, and sharing its
// work among more threads would pay.
using BlockTransform = std::function<void(std::span<uint8_t> block, uint64_t at, bool share)>;

struct PipelineResult {
  bool cancelled = false;
  uint64_t bytes = 0;  // read, transformed and written
};

// Called once the pipeline holds its blocks and before it starts its
// threads: where memory is short (a limit on the address space), what it
// makes then gets what is left, and the blocks never fail for it.
using BlocksHeld = std::function<void()>;

// Called on the writer's thread as it starts to wait for block `next` (from
// 0) of the middle stage, which cannot hand it over before the call
// returns: for tests that steer the stages into the order they check.
using WriterWaits = std::function<void(uint64_t next)>;

// Runs the payload of `reader` through `transform` into `out` in blocks of
// kStreamBlockSize. The observer is asked and told on the calling thread
// only, between blocks and once more when the last block is written; when it
// cancels, the other stages stop and the result says so. The first failure
// of any stage stops the others and is thrown once they have stopped. When
// the system gives no thread for a stage, all three run on the caller's.
PipelineResult run_pipeline(CipherFileReader& reader, OutputFile& out,
                            const BlockTransform& transform, DecodeObserver& observer,
                            const BlocksHeld& blocks_held = {},
                            const WriterWaits& writer_waits = {});

// The same on the calling thread alone, one block at a time, each block
// transformed with `share`.
PipelineResult run_in_turn(CipherFileReader& reader, OutputFile& out,
                           const BlockTransform& transform, DecodeObserver& observer, bool share,
                           const BlocksHeld& blocks_held = {});

}  // namespace cod
