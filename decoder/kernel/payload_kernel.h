// The payload cipher for the host decoder: the same transform as
// cod::PayloadCipher, with its state and key cursor carried across calls so
// that a body may be fed in buffers of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cod_transforms.h"

namespace cod {

class PayloadKernel {
 public:
  // `password` has at least 2 bytes.
  explicit PayloadKernel(std::span<const uint8_t> password);

  // Deciphers in.size() bytes into out (out.size() >= in.size(); they may be
  // the same memory).
  void decipher(std::span<const uint8_t> in, std::span<uint8_t> out);

 private:
  std::vector<uint8_t> password_;
  PayloadCipher<size_t> cipher_;
};

}  // namespace cod
