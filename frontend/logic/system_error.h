// A failed system call as the front end's logic sees it.
#pragma once

#include <cstdint>
#include <string>

namespace kvnopen {

// The error number and the system's text for it. The text may hold inserts
// (%1, %2, ...) left unfilled: the logic fills them (FatalError).
struct SystemError {
  uint32_t number;
  std::u16string description;
};

}  // namespace kvnopen
