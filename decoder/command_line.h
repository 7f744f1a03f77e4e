// The options of coddecode and its --help text.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cod::decoder {

struct Options {
  std::optional<std::string> password;     // -p, UTF-8
  std::string directory;                   // -o; empty: the current folder
  std::optional<std::string> output_file;  // --output
  std::optional<unsigned> threads;         // --threads; unset: the cores we may use
  bool force = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> inputs;
};

// --threads takes up to this many; more would only add meetings.
inline constexpr unsigned kMaxThreads = 1024;

struct ParsedCommandLine {
  Options options;
  std::string error;  // set when the command line is unusable
};

// `args` without the program name.
ParsedCommandLine parse_command_line(std::span<const std::string> args);

// The --help text, in the user's language.
std::string usage_text();

}  // namespace cod::decoder
