// The decode pipeline of builds without threads (the WebAssembly page opened
// from disk): the stages in turn on the calling thread. The writer never
// waits for the middle stage here, so `share` is always false.
#include "core/decode_pipeline.h"

namespace cod {

PipelineResult run_pipeline(CipherFileReader& reader, OutputFile& out,
                            const BlockTransform& transform, DecodeObserver& observer,
                            const BlocksHeld& blocks_held, const WriterWaits&) {
  return run_in_turn(reader, out, transform, observer, false, blocks_held);
}

}  // namespace cod
