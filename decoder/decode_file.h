// One cipher file as the command line reports it: the core decodes, this
// prints the line for the file (what was written, or the error), shows
// progress on a terminal and picks the file's exit code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/decode_cipher_file.h"
#include "decoder/platform_parts.h"

namespace cod::decoder {

// --output's value that names standard output.
inline constexpr char kStandardOutput[] = "-";

struct DecodeSettings {
  // What is asked of each file; the data files written earlier in the run
  // are added to it file by file.
  DecodeRequest request;
  bool quiet = false;
  // --threads was given: say so when the system starts fewer.
  bool threads_asked = false;
};

// A data file written earlier in this run, and the cipher file it came from.
struct WrittenInRun {
  WrittenFile file;
  std::string input;
};
// The data files written so far in this run: one run never replaces what it
// wrote itself, even with --force.
using WrittenFiles = std::vector<WrittenInRun>;

// Payloads from this size on show a progress line on a terminal.
inline constexpr uint64_t kProgressThreshold = 16 << 20;

int decode_file(const std::string& input, const DecodeSettings& settings, WrittenFiles& written,
                PlatformParts& platform);

}  // namespace cod::decoder
