// Clearing the memory that held the password, once it is no longer needed,
// so that it does not linger in freed memory or a swapped-out page.
#pragma once

#include <cstddef>

namespace cod {

// Zeroes all of the container's storage, beyond its size up to its capacity,
// through writes the compiler may not drop, and leaves it empty.
template <typename Container>
void wipe(Container& secret) {
  secret.resize(secret.capacity());
  volatile auto* bytes = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
  secret.clear();
}

}  // namespace cod
