/*
 * Runs the payload cipher over successive buffers, with its own copy of the password for every
 * call to read.
 */
#include "payload_kernel.h"

namespace cod {

PayloadKernel::PayloadKernel(std::span<const uint8_t> password)
    : password_(password.begin(), password.end()) {
  cipher_.begin(password_.data(), password_.size());
}

void PayloadKernel::decipher(std::span<const uint8_t> in, std::span<uint8_t> out) {
  cipher_.decipher(password_.data(), password_.size(), in.data(), out.data(), in.size());
}

}  // namespace cod
