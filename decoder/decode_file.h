// Turns one cipher file into its data file: checks the layout, names the
// data file, streams the payload through the cipher into a temporary file
// beside the target and renames it into place once complete.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host.h"

namespace cod::decoder {

struct DecodeSettings {
  std::vector<uint8_t> password;  // as the stub keys with it
  std::string directory;          // empty: the current folder
  std::optional<std::string> output_file;
  bool force = false;
  bool quiet = false;
};

// Payload bytes read and written per step; memory does not grow beyond it.
inline constexpr size_t kStreamBlockSize = 1 << 20;
// Payloads from this size on show a progress line on a terminal.
inline constexpr uint64_t kProgressThreshold = 16 << 20;

// Prints one line for the file (what was written, or the error) and returns
// the file's exit code.
int decode_file(const std::string& input, const DecodeSettings& settings, Host& host);

}  // namespace cod::decoder
