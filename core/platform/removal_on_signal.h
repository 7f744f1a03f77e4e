// Removes a named temporary file when a signal ends the process while it
// exists, so that an interrupt, a kill or a hang-up leaves nothing behind.
// One file at a time: the decoder writes one data file at a time.
#pragma once

#include <string>

namespace cod {

class RemovalOnSignal {
 public:
  // Until disarmed, the signals that end a process by default first remove
  // `path`. Signals that the process ignores stay ignored.
  static void arm(const std::string& path);
  static void disarm();
};

}  // namespace cod
