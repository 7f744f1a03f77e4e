// Standard output, standard error and the password prompt, behind an
// interface so that the command line runs over captured streams in tests.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/disk.h"

namespace cod::decoder {

// A password line longer than this is refused: the stub takes at most 125
// bytes, and an input with no line end (/dev/zero) must not be read for ever.
inline constexpr size_t kMaxPasswordLine = 4096;

class Console {
 public:
  virtual ~Console() = default;
  // Text that cannot be written (a closed pipe) is dropped: the work goes on.
  virtual void out(std::string_view text) = 0;
  virtual void err(std::string_view text) = 0;
  virtual bool stdin_is_terminal() = 0;
  virtual bool stdout_is_terminal() = 0;
  virtual bool stderr_is_terminal() = 0;
  // Shows `prompt` on the terminal and reads one line without echo, without
  // its line end; nullopt when there is no terminal or input ended.
  virtual std::optional<std::string> read_secret(std::string_view prompt) = 0;
  // One line of standard input without its line end; nullopt at its end.
  // Both stop reading a longer line than kMaxPasswordLine after one byte
  // more.
  virtual std::optional<std::string> read_stdin_line() = 0;
  // Standard output as a stream for a data file's bytes.
  virtual std::unique_ptr<OutputFile> standard_output() = 0;
};

}  // namespace cod::decoder
