// coddecode's signal dispositions on Linux: the program owns them, and the
// core only gets handed the list of files that they remove.
#pragma once

#include <termios.h>

#include <string_view>

#include "core/platform/removal_on_signal.h"

namespace cod::decoder {

// Called once, as the program starts. Each signal that ends a process by
// default, unless the process ignores it, then first restores a terminal
// that the prompt silenced and removes what `removals` notes. SIGPIPE and
// SIGXFSZ are ignored: a reader that went away and the file size limit are
// errors of the write that meets them, and the next file is still tried.
void take_ending_signals(RemovalOnSignal& removals);

// While a prompt reads the password without echo on `tty`: an ending signal
// restores `shown` first; a stop (Ctrl-Z, or a read from the background)
// restores it and discards the line typed so far, and on continuing in the
// foreground the terminal is set `silent` again and `prompt` shown again.
class SilencedPrompt {
 public:
  SilencedPrompt(int tty, const termios& shown, const termios& silent, std::string_view prompt);
  ~SilencedPrompt();
  SilencedPrompt(const SilencedPrompt&) = delete;
  SilencedPrompt& operator=(const SilencedPrompt&) = delete;

  // Changes each time the process was stopped at the prompt: a line read
  // before is to be dropped.
  static unsigned stops();
};

}  // namespace cod::decoder
