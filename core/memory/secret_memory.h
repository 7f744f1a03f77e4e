// Clearing the memory that held the password or anything keyed from it, once
// it is no longer needed, so that it does not linger in freed memory or a
// swapped-out page.
#pragma once

#include <cstddef>
#include <span>
#include <utility>

namespace cod {

// Zeroes the bytes through writes the compiler may not drop, even when the
// memory is freed right after: each write goes through a volatile pointer,
// and the barrier after them claims to read the memory.
inline void wipe_bytes(std::span<std::byte> secret) {
  volatile std::byte* bytes = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) bytes[i] = std::byte{0};
#if defined(__GNUC__)
  __asm__ __volatile__("" : : "r"(secret.data()) : "memory");
#endif
}

// Zeroes all of the container's storage, beyond its size up to its capacity,
// and leaves it empty.
template <typename Container>
void wipe(Container& secret) {
  secret.resize(secret.capacity());
  wipe_bytes(std::as_writable_bytes(std::span(secret.data(), secret.size())));
  secret.clear();
}

// Appends to a container that holds a secret. Growing it would free the
// storage that held the secret so far; this clears that storage first.
template <typename Container, typename Value>
void append_secret(Container& secret, Value value) {
  if (secret.size() == secret.capacity()) {
    Container larger;
    larger.reserve(secret.capacity() * 2 + 32);
    larger.assign(secret.begin(), secret.end());
    wipe(secret);
    secret = std::move(larger);
  }
  secret.push_back(value);
}

// Wipes a container when the scope ends, whichever way it ends.
template <typename Container>
class WipedAtExit {
 public:
  explicit WipedAtExit(Container& secret) : secret_(secret) {}
  WipedAtExit(const WipedAtExit&) = delete;
  WipedAtExit& operator=(const WipedAtExit&) = delete;
  ~WipedAtExit() { wipe(secret_); }

 private:
  Container& secret_;
};

}  // namespace cod
