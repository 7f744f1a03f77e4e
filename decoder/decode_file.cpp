#include "decode_file.h"

#include <algorithm>
#include <cstring>

#include "cipher_file_reader.h"
#include "data_block.h"
#include "data_file_name.h"
#include "exit_codes.h"
#include "payload_kernel.h"

namespace cod::decoder {
namespace {

// A refusal that is no I/O failure but ends the file the same way.
struct OutputRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Windows takes '\\' and a drive's ':' as separators as well.
bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\' || c == ':';
#else
  return c == '/';
#endif
}

std::string folder_of(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && !is_separator(path[end - 1])) --end;
  return path.substr(0, end);
}

std::string target_path(const CipherLayout& layout, const DecodeSettings& settings, Host& host) {
  if (settings.output_file) return *settings.output_file;
  NameField field = layout.scrambled_name;
  unscramble_name(field.data(), settings.password[1]);
  const DataFileName dos = dos_data_file_name(field);
  const std::optional<std::string> name =
      dos.refusal.empty() ? host.encoding.cp932_to_utf8(dos.name) : std::nullopt;
  if (!name) {
    throw OutputRefused(
        "refused the data file name \"" + describe_name_field(field) + "\": " +
        (dos.refusal.empty() ? "its code page 932 characters have no name here" : dos.refusal) +
        " (use --output to name the file)");
  }
  std::string dir = settings.directory;
  if (!dir.empty() && !is_separator(dir.back())) dir += '/';
  return dir + *name;
}

class Progress {
 public:
  Progress(Console& console, const std::string& label, uint64_t total, bool show)
      : console_(console), label_(label), total_(total), show_(show) {}
  void update(uint64_t done) {
    if (!show_) return;
    const int percent = int(std::min(done, total_) * 100 / total_);
    if (percent == shown_) return;
    shown_ = percent;
    console_.err("\r" + label_ + ": " + std::to_string(percent) + "%");
  }
  ~Progress() {
    if (show_ && shown_ >= 0) console_.err("\r" + label_ + ": " + std::to_string(shown_) + "%\n");
  }

 private:
  Console& console_;
  std::string label_;
  uint64_t total_;
  bool show_;
  int shown_ = -1;
};

// Copies the plain head unchanged and deciphers the rest, as the stub does.
uint64_t stream_payload(CipherFileReader& reader, OutputFile& out, const DecodeSettings& settings,
                        Progress& progress) {
  PayloadKernel kernel(settings.password);
  std::vector<uint8_t> block(kStreamBlockSize);
  uint64_t done = 0;
  for (;;) {
    const size_t got = reader.read_payload(block);
    if (got == 0) break;
    const size_t plain =
        size_t(std::min<uint64_t>(got, kPlainHeadSize - std::min<uint64_t>(done, kPlainHeadSize)));
    const std::span<uint8_t> body = std::span(block).subspan(plain, got - plain);
    kernel.decipher(body, body);
    out.write(std::span(block).first(got));
    done += got;
    progress.update(done);
  }
  return done;
}

}  // namespace

int decode_file(const std::string& input, const DecodeSettings& settings, Host& host) {
  Console& console = host.console;
  std::string temporary;
  try {
    CipherFileReader reader(host.disk.open_input(input));
    const std::string target = target_path(reader.layout(), settings, host);
    if (!settings.force && host.disk.exists(target)) {
      throw OutputRefused(target + " exists (use --force to replace it)");
    }
    std::unique_ptr<OutputFile> out = host.disk.create_temporary(folder_of(target), temporary);
    uint64_t written;
    {
      Progress progress(console, target, reader.payload_size(),
                        !settings.quiet && reader.payload_size() >= kProgressThreshold &&
                            console.stderr_is_terminal());
      written = stream_payload(reader, *out, settings, progress);
    }
    out->finish();
    out.reset();
    if (!host.disk.move_into_place(temporary, target, settings.force)) {
      throw OutputRefused(target + " exists (use --force to replace it)");
    }
    temporary.clear();
    if (!settings.quiet) {
      console.out(input + ": wrote " + target + " (" + std::to_string(written) + " bytes)\n");
    }
    return kExitSuccess;
  } catch (const FormatError& e) {
    console.err("coddecode: " + input + ": " + e.what() + "\n");
    return kExitNotCipherFile;
  } catch (const std::runtime_error& e) {
    // DiskError and OutputRefused: nothing of this file may stay behind.
    if (!temporary.empty()) host.disk.remove(temporary);
    console.err("coddecode: " + input + ": " + e.what() + "\n");
    return kExitIoError;
  }
}

}  // namespace cod::decoder
