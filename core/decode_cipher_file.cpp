#include "decode_cipher_file.h"

#include <algorithm>
#include <system_error>

#include "cipher_file_reader.h"
#include "data_block.h"
#include "data_file_name.h"
#include "decode_pipeline.h"
#include "payload_kernel.h"

namespace cod::decoder {
namespace {

// Ends the file without an I/O failure: the status says why.
struct Refusal {
  DecodeStatus status;
  std::string detail;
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

std::string target_path(const CipherLayout& layout, const DecodeRequest& request,
                        TextEncoding& encoding) {
  if (request.output_file) return *request.output_file;
  const StoredName stored = stored_data_file_name(layout, request.password, encoding);
  if (!stored.name) throw Refusal{DecodeStatus::kNameRefused, stored.refusal};
  std::string dir = request.directory;
  if (!dir.empty() && !is_separator(dir.back())) dir += '/';
  return dir + *stored.name;
}

// Copies the plain head unchanged and deciphers the rest, as the stub does.
uint64_t stream_payload(CipherFileReader& reader, OutputFile& out, const DecodeRequest& request,
                        DecodeObserver& observer) {
  PayloadKernel kernel(request.password, fastest_path(), request.threads);
  // The kernel's other threads are called in only while the writer waits for
  // it: when the disk is the slower, they would only take cores and cache
  // from the reader and the writer.
  const auto decipher = [&](std::span<uint8_t> block, uint64_t at, bool holding_up) {
    const size_t plain = size_t(
        std::min<uint64_t>(block.size(), kPlainHeadSize - std::min<uint64_t>(at, kPlainHeadSize)));
    kernel.decipher(block.subspan(plain), block.subspan(plain), holding_up);
  };
  const PipelineResult result = run_pipeline(reader, out, decipher, observer);
  if (result.cancelled) throw Refusal{DecodeStatus::kCancelled, "cancelled"};
  return result.bytes;
}

}  // namespace

StoredName stored_data_file_name(const CipherLayout& layout, std::span<const uint8_t> password,
                                 TextEncoding& encoding) {
  NameField field = layout.scrambled_name;
  unscramble_name(field.data(), password[1]);
  const DataFileName dos = dos_data_file_name(field);
  std::optional<std::string> name =
      dos.refusal.empty() ? encoding.cp932_to_utf8(dos.name) : std::nullopt;
  if (name) return {std::move(name), {}};
  return {std::nullopt, "refused the data file name \"" + describe_name_field(field) + "\": " +
                            (dos.refusal.empty() ? "its code page 932 characters have no name here"
                                                 : dos.refusal)};
}

DecodeOutcome decode_cipher_file(const std::string& input, const DecodeRequest& request, Disk& disk,
                                 TextEncoding& encoding, DecodeObserver& observer) {
  DecodeOutcome outcome{DecodeStatus::kWritten, {}, 0, {}};
  std::string temporary;
  try {
    CipherFileReader reader(disk.open_input(input));
    outcome.target = target_path(reader.layout(), request, encoding);
    const Refusal exists{DecodeStatus::kTargetExists, outcome.target + " exists"};
    if (!request.replace && disk.exists(outcome.target)) throw exists;
    std::unique_ptr<OutputFile> out = disk.create_temporary(folder_of(outcome.target), temporary);
    observer.started(outcome.target, reader.payload_size());
    outcome.bytes_written = stream_payload(reader, *out, request, observer);
    out->finish();
    out.reset();
    if (!disk.move_into_place(temporary, outcome.target, request.replace)) throw exists;
    return outcome;
  } catch (const FormatError& e) {
    outcome.status = DecodeStatus::kNotCipherFile;
    outcome.detail = e.what();
  } catch (const Refusal& r) {
    outcome.status = r.status;
    outcome.detail = r.detail;
  } catch (const DiskError& e) {
    outcome.status = DecodeStatus::kDiskError;
    outcome.detail = e.what();
  } catch (const std::system_error& e) {  // no thread to decipher on
    outcome.status = DecodeStatus::kDiskError;
    outcome.detail = std::string("cannot start a thread: ") + e.what();
  }
  // Nothing of a failed file may stay behind.
  if (!temporary.empty()) disk.remove(temporary);
  outcome.bytes_written = 0;
  return outcome;
}

}  // namespace cod::decoder
