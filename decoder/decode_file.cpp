#include "decode_file.h"

#include <algorithm>

#include "decode_cipher_file.h"
#include "exit_codes.h"

namespace cod::decoder {
namespace {

// A percentage on standard error while a large payload is written.
class TerminalProgress : public DecodeObserver {
 public:
  TerminalProgress(Console& console, bool enabled) : console_(console), enabled_(enabled) {}
  void started(const std::string& target, uint64_t payload_size) override {
    show_ = enabled_ && payload_size >= kProgressThreshold;
    label_ = target;
    total_ = payload_size;
  }
  void progressed(uint64_t done) override {
    if (!show_) return;
    const int percent = int(std::min(done, total_) * 100 / total_);
    if (percent == shown_) return;
    shown_ = percent;
    console_.err("\r" + label_ + ": " + std::to_string(percent) + "%");
  }
  // Ends the progress line, whatever the outcome.
  void finish() {
    if (show_ && shown_ >= 0) console_.err("\r" + label_ + ": " + std::to_string(shown_) + "%\n");
  }

 private:
  Console& console_;
  bool enabled_;
  bool show_ = false;
  std::string label_;
  uint64_t total_ = 0;
  int shown_ = -1;
};

int exit_code_of(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::kWritten:
      return kExitSuccess;
    case DecodeStatus::kNotCipherFile:
      return kExitNotCipherFile;
    default:
      return kExitIoError;
  }
}

// What the user can do about a refusal.
std::string hint_for(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::kNameRefused:
      return " (use --output to name the file)";
    case DecodeStatus::kTargetExists:
      return " (use --force to replace it)";
    default:
      return "";
  }
}

}  // namespace

int decode_file(const std::string& input, const DecodeSettings& settings, Host& host) {
  Console& console = host.console;
  const DecodeRequest request{settings.password, settings.directory, settings.output_file,
                              settings.force, settings.threads};
  TerminalProgress progress(console, !settings.quiet && console.stderr_is_terminal());
  const DecodeOutcome outcome =
      decode_cipher_file(input, request, host.disk, host.encoding, progress);
  progress.finish();
  if (outcome.status != DecodeStatus::kWritten) {
    console.err("coddecode: " + input + ": " + outcome.detail + hint_for(outcome.status) + "\n");
  } else if (!settings.quiet) {
    console.out(input + ": wrote " + outcome.target + " (" + std::to_string(outcome.bytes_written) +
                " bytes)\n");
  }
  return exit_code_of(outcome.status);
}

}  // namespace cod::decoder
