#include "payload_kernel.h"

#include <stdexcept>
#include <string>

namespace cod {
namespace {

bitplane::TileFunction tile_function(KernelPath path) {
  switch (path) {
#ifdef COD_KERNEL_X86
    case KernelPath::avx2:
      return bitplane::decipher_tile_avx2;
    case KernelPath::avx512:
      return bitplane::decipher_tile_avx512;
#endif
    default:
      return nullptr;
  }
}

}  // namespace

PayloadKernel::PayloadKernel(std::span<const uint8_t> password)
    : PayloadKernel(password, fastest_path()) {}

PayloadKernel::PayloadKernel(std::span<const uint8_t> password, KernelPath path)
    : password_(password.begin(), password.end()), path_(path), tile_(tile_function(path)) {
  if (!path_available(path)) {
    throw std::invalid_argument("payload kernel path not available: " +
                                std::string(path_name(path)));
  }
  const size_t length = password_.size();
  cipher_.begin(password_.data(), length);
  if (tile_) {
    key_stream_.resize(length - 1 + bitplane::kTileBytes);
    for (size_t i = 0; i < key_stream_.size(); ++i) {
      key_stream_[i] = password_[length - 1 - i % length];
    }
  }
}

void PayloadKernel::decipher(std::span<const uint8_t> in, std::span<uint8_t> out) {
  const uint8_t* from = in.data();
  uint8_t* to = out.data();
  size_t left = in.size();
  if (tile_ && left >= bitplane::kTileBytes) {
    const size_t length = password_.size();
    size_t key = length - 1 - cipher_.cursor;
    uint8_t state = cipher_.state;
    for (; left >= bitplane::kTileBytes; left -= bitplane::kTileBytes) {
      state = tile_(from, to, key_stream_.data() + key, state);
      from += bitplane::kTileBytes;
      to += bitplane::kTileBytes;
      key = (key + bitplane::kTileBytes) % length;
    }
    cipher_.state = state;
    cipher_.cursor = length - 1 - key;
  }
  cipher_.decipher(password_.data(), password_.size(), from, to, left);
}

}  // namespace cod
