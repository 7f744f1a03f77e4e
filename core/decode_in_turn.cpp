// The decode loop's three stages one after the other on the calling thread,
// one block at a time, with the contract of run_pipeline.
#include <vector>

#include "core/decode_pipeline.h"

namespace cod {

PipelineResult run_in_turn(CipherFileReader& reader, OutputFile& out,
                           const BlockTransform& transform, DecodeObserver& observer, bool share,
                           const BlocksHeld& blocks_held) {
  std::vector<uint8_t> block(kStreamBlockSize);
  if (blocks_held) blocks_held();
  uint64_t done = 0;
  for (;;) {
    if (done > 0) observer.progressed(done);
    if (observer.cancelled()) return {true, 0};
    const std::span<uint8_t> got = std::span(block).first(reader.read_payload(block));
    if (got.empty()) break;
    transform(got, done, share);
    out.write(got);
    done += got.size();
  }
  observer.progressed(done);
  if (observer.cancelled()) return {true, 0};
  return {false, done};
}

}  // namespace cod
