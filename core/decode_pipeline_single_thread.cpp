// The decode pipeline of builds without threads (the WebAssembly page opened
// from disk): the three stages one after the other on the calling thread,
// one block at a time, with the contract of decode_pipeline.h. The writer
// never waits for the middle stage here, so `share` is always false.
#include <vector>

#include "core/decode_pipeline.h"

namespace cod {

PipelineResult run_pipeline(CipherFileReader& reader, OutputFile& out,
                            const BlockTransform& transform, DecodeObserver& observer) {
  std::vector<uint8_t> block(kStreamBlockSize);
  uint64_t written = 0;
  for (;;) {
    if (written > 0) observer.progressed(written);
    if (observer.cancelled()) return {true, 0};
    const size_t got = reader.read_payload(block);
    if (got == 0) break;
    const std::span<uint8_t> part = std::span(block).first(got);
    transform(part, written, false);
    out.write(part);
    written += got;
  }
  observer.progressed(written);
  if (observer.cancelled()) return {true, 0};
  return {false, written};
}

}  // namespace cod
