// The payload cipher for the host decoder: the same transform as
// cod::PayloadCipher, with its state and key cursor carried across calls so
// that a body may be fed in buffers of any size. Whole tiles go through the
// bit-plane form on the fastest path the CPU offers; what is left of a buffer
// goes through the serial loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bitplane_tile.h"
#include "cod_transforms.h"
#include "kernel_path.h"

namespace cod {

class PayloadKernel {
 public:
  // `password` has at least 2 bytes. Runs on fastest_path().
  explicit PayloadKernel(std::span<const uint8_t> password);

  // Runs on `path`; throws std::invalid_argument when it is not available.
  PayloadKernel(std::span<const uint8_t> password, KernelPath path);

  // Deciphers in.size() bytes into out (out.size() >= in.size(); they may be
  // the same memory).
  void decipher(std::span<const uint8_t> in, std::span<uint8_t> out);

  KernelPath path() const { return path_; }

 private:
  std::vector<uint8_t> password_;
  PayloadCipher<size_t> cipher_;
  KernelPath path_;
  bitplane::TileFunction tile_ = nullptr;
  // The password from its last byte to its first, over and over, long enough
  // that a tile's keys lie in one piece from any starting cursor.
  std::vector<uint8_t> key_stream_;
};

}  // namespace cod
