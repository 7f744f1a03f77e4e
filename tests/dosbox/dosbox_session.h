// One headless DOSBox session that runs a batch of DOS commands over a host
// folder mounted as C: (and optionally a floppy image as A:). DOSBox starts
// slowly, so callers put many cases into one batch.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cod::dosbox {

struct SessionOptions {
  std::filesystem::path drive_c;                // mounted as C:, the start directory
  std::optional<std::filesystem::path> floppy;  // a FAT image mounted as A:
  bool unprivileged = false;                    // run as nobody, so that file permissions hold
  int timeout_seconds = 120;
};

// The batch lines that run `command` and record its exit code (0 or 1) in
// `rc_file`. DOSBox creates a redirection target even when the line's
// condition is false, so the branches are goto chains.
std::vector<std::string> run_recording_exit_code(const std::string& command,
                                                 const std::string& rc_file);

// Writes the batch as C:\RUN.BAT and runs it in one session; returns when
// DOSBox has exited. Throws std::runtime_error when DOSBox fails or times out.
void run_session(const SessionOptions& options, const std::vector<std::string>& batch);

bool dosbox_available();

}  // namespace cod::dosbox
