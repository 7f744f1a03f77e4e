// Removes a named temporary file when a signal ends the process while it
// exists, so that an interrupt, a kill or a hang-up leaves nothing behind.
// One file at a time (the decoder writes one data file at a time), with at
// most one more name of a moment: the placeholder that claims its target.
#pragma once

#include <string>

namespace cod {

class RemovalOnSignal {
 public:
  // Until disarmed, the signals that end a process by default first remove
  // `path` (and `also`, when given). Signals that the process ignores stay
  // ignored. Arming again replaces the names; arm before the file is made,
  // so that no signal falls between its creation and the arming.
  static void arm(const std::string& path, const std::string& also = {});
  static void disarm();
};

}  // namespace cod
