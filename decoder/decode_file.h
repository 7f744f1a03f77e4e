// One cipher file as the command line reports it: the core decodes, this
// prints the line for the file (what was written, or the error), shows
// progress on a terminal and picks the file's exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host.h"

namespace cod::decoder {

// --output's value that names standard output.
inline constexpr char kStandardOutput[] = "-";

struct DecodeSettings {
  std::vector<uint8_t> password;  // as the stub keys with it
  std::string directory;          // empty: the current folder
  std::optional<std::string> output_file;
  bool force = false;
  bool quiet = false;
  unsigned threads = 1;  // to decipher on
};

// The data files written so far in this run: one run never replaces what it
// wrote itself, even with --force.
struct WrittenFiles {
  std::vector<FileIdentity> identities;
  std::vector<std::string> inputs;  // the cipher file each came from
};

// Payloads from this size on show a progress line on a terminal.
inline constexpr uint64_t kProgressThreshold = 16 << 20;

int decode_file(const std::string& input, const DecodeSettings& settings, WrittenFiles& written,
                Host& host);

}  // namespace cod::decoder
