/*
 * Decodes one cipher file and turns the outcome into messages and an exit code. The core reports
 * its progress through an observer, which rewrites one line on the terminal; that line is ended
 * before other text is printed. A success is added to the list the caller keeps for the whole run,
 * and the list goes into the next file's request so that its target can be refused. Messages about
 * failures go to standard error even in quiet mode.
 */
#include "decoder/decode_file.h"

#include <algorithm>

#include "core/translation.h"
#include "decoder/exit_codes.h"

namespace cod::decoder {
namespace {

// A percentage on standard error while a large payload is written.
class TerminalProgress : public DecodeObserver {
 public:
  TerminalProgress(Console& console, bool enabled) : console_(console), enabled_(enabled) {}
  // Decides once per file whether anything is shown. Showing requires at least kProgressThreshold
  // bytes, so total_ is never zero when progressed() divides by it.
  void started(const std::string& target, uint64_t payload_size) override {
    show_ = enabled_ && payload_size >= kProgressThreshold;
    label_ = target;
    total_ = payload_size;
  }
  void progressed(uint64_t done) override {
    if (!show_) return;
    // Capping done at total_ keeps the result at 100 or less. Multiplying first keeps the
    // fraction: 5 MiB of 20 MiB gives 500 / 20 = 25, where dividing first would give 0.
    const int percent = int(std::min(done, total_) * 100 / total_);
    // Calls that do not change the whole percentage write nothing. Since shown_ starts at -1, the
    // first call prints even 0%.
    if (percent == shown_) return;
    shown_ = percent;
    console_.err("\r" + label_ + ": " + std::to_string(percent) + "%");
  }
  // Ends the progress line, whatever the outcome.
  void finish() {
    // Repeats the last percentage with a line end, so the next message starts on its own line.
    // After a failure it stays at the figure reached.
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
      // Every other failure, such as a refused name or an existing target, counts as a write error
      // and gives 4.
      return kExitIoError;
  }
}

// The detail with what the user can do about a refusal.
std::string with_hint(const std::string& detail, DecodeStatus status,
                      const DecodeSettings& settings) {
  switch (status) {
    case DecodeStatus::kNameRefused:
      // With --output the user chose the name, so neither the password nor that option is worth
      // suggesting.
      if (settings.request.output_file) return detail;
      // A wrong second password character is what mostly gives an unusable
      // name: saving the garbage under another name is the last resort.
      return fill(tr("%1 (the password may be wrong; if it is right, use --output to name the "
                     "file)"),
                  {detail});
    case DecodeStatus::kTargetExists:
      return fill(tr("%1 (use --force to replace it)"), {detail});
    default:
      return detail;
  }
}

// The line for a file that was not written.
std::string failure_line(const std::string& input, const DecodeOutcome& outcome,
                         const WrittenFiles& written, const DecodeSettings& settings) {
  std::string detail = outcome.detail;
  if (outcome.status == DecodeStatus::kTargetWrittenBefore) {
    // Finds which input produced the file now in the way. With the same cipher file given twice,
    // the second one is reported as written from the first. An outcome without an identity matches
    // no entry, and the name is then left empty.
    const auto earlier = std::ranges::find_if(
        written, [&](const WrittenInRun& w) { return w.file.identity == outcome.identity; });
    detail = fill(tr("%1 was written from %2 earlier in this run and is not replaced"),
                  {outcome.target, earlier == written.end() ? std::string() : earlier->input});
  }
  return "coddecode: " + input + ": " + with_hint(detail, outcome.status, settings) + "\n";
}

}  // namespace

int decode_file(const std::string& input, const DecodeSettings& settings, WrittenFiles& written,
                PlatformParts& platform) {
  Console& console = platform.console;
  TerminalProgress progress(console, !settings.quiet && console.stderr_is_terminal());
  const bool to_stream = settings.request.output_file == kStandardOutput;
  DecodeOutcome outcome;
  if (to_stream) {
    // No list of earlier files is passed on this path, because the command line allows --output
    // with one input only.
    const std::unique_ptr<OutputFile> stream = console.standard_output();
    outcome = decode_cipher_file_into(input, settings.request.key, settings.request.threads,
                                      platform.disk, *stream, progress);
  } else {
    // The settings are shared by the whole run, so the earlier files are added to a copy.
    DecodeRequest request = settings.request;
    for (const WrittenInRun& earlier : written) request.written_before.push_back(earlier.file);
    outcome = decode_cipher_file(input, request, platform.disk, platform.encoding, progress);
  }
  progress.finish();
  // Reported for an explicit --threads only, and whether or not the decoding succeeded. With 8
  // asked for and 3 refused it says 5 of the 8.
  if (settings.threads_asked && outcome.threads_refused > 0) {
    const unsigned asked = settings.request.threads;
    console.err("coddecode: " + input + ": " +
                fill(tr("only %1 of the %2 threads asked for could be started"),
                     {std::to_string(asked - outcome.threads_refused), std::to_string(asked)}) +
                "\n");
  }
  if (outcome.status != DecodeStatus::kWritten) {
    console.err(failure_line(input, outcome, written, settings));
    return exit_code_of(outcome.status);
  }
  // Only an outcome with an identity can be recorded, since later targets are compared by it.
  if (outcome.identity) {
    written.push_back({{*outcome.identity, outcome.target}, input});
  }
  if (!settings.quiet) {
    const std::string bytes = std::to_string(outcome.bytes_written);
    // Standard output carries the data file itself.
    if (to_stream) {
      console.err(fill(tr("%1: wrote %2 bytes to standard output"), {input, bytes}) + "\n");
    } else {
      console.out(fill(tr("%1: wrote %2 (%3 bytes)"), {input, outcome.target, bytes}) + "\n");
    }
  }
  return kExitSuccess;
}

}  // namespace cod::decoder
