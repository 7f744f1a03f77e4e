// The payload as the stub deciphers it, handed in in file order in pieces of
// any size: the plain head copied unchanged, the rest through the payload
// kernel. The decode loop uses it, and so does a front door that reads the
// payload itself (the page, which gets the file from the browser in chunks).
#pragma once

#include <cstdint>
#include <span>

#include "core/kernel/payload_kernel.h"

namespace cod {

class PayloadDecipher {
 public:
  // `key` as the stub keys with it; `threads` as in DecodeRequest.
  PayloadDecipher(std::span<const uint8_t> key, unsigned threads);
  // Deciphers the next `block.size()` payload bytes in place; `share` lets
  // the kernel's other threads in.
  void next(std::span<uint8_t> block, bool share = false);
  uint64_t done() const { return at_; }
  // The threads asked for that the system would not start.
  unsigned threads_refused() const { return kernel_.threads_refused(); }

 private:
  PayloadKernel kernel_;
  uint64_t at_ = 0;
};

}  // namespace cod
