#include "core/decode_cipher_file.h"

#include <algorithm>
#include <new>
#include <optional>
#include <system_error>

#include "core/cipher_file_reader.h"
#include "core/data_file_name.h"
#include "core/decode_pipeline.h"
#include "core/kernel/payload_kernel.h"
#include "core/name_folding.h"
#include "core/path_parts.h"
#include "core/payload_decipher.h"
#include "core/translation.h"
#include "format/data_block.h"

namespace cod {

DataFilePath data_file_path(const CipherLayout& layout, const DecodeRequest& request,
                            TextEncoding& encoding) {
  if (request.output_file) {
    if (const auto refusal = output_name_refusal(*request.output_file)) {
      return {std::nullopt, fill(tr("refused %1: %2"), {*request.output_file, *refusal})};
    }
    return {*request.output_file, {}};
  }
  StoredName stored = stored_data_file_name(layout, request.key, encoding);
  if (!stored.name) return {std::nullopt, std::move(stored.refusal)};
  return {joined_path(request.directory, *stored.name), {}};
}

namespace {

// Ends the file without an I/O failure: the status says why.
struct Refusal {
  DecodeStatus status;
  std::string detail;
  std::optional<FileIdentity> identity = std::nullopt;
};

std::string target_path(const CipherLayout& layout, const DecodeRequest& request,
                        TextEncoding& encoding) {
  DataFilePath target = data_file_path(layout, request, encoding);
  if (!target.path) throw Refusal{DecodeStatus::kNameRefused, std::move(target.refusal)};
  return std::move(*target.path);
}

// Whether two paths name one entry where names are compared case-folded
// (Windows, FAT, exFAT): equal last names when folded, in one folder.
bool same_folded_entry(Disk& disk, const std::string& a, const std::string& b) {
  if (!same_name_when_folded(last_component(a), last_component(b))) return false;
  const std::string folder_a = folder_of(a), folder_b = folder_of(b);
  if (folder_a == folder_b) return true;
  const Entry one = disk.look_up(folder_a + "."), other = disk.look_up(folder_b + ".");
  return one.identity && one.identity == other.identity;
}

// The cipher file as it was opened.
struct InputSeen {
  const std::string& path;
  FileIdentity identity;
  std::optional<FileStamp> stamp;
};

// Checked before writing and again just before the rename: what stands under
// the target's name may change during a long decode.
void check_target(Disk& disk, const std::string& target, const InputSeen& input,
                  const DecodeRequest& request) {
  const Entry entry = disk.look_up(target);
  if (entry.identity == input.identity || same_folded_entry(disk, target, input.path)) {
    throw Refusal{DecodeStatus::kTargetIsInput, fill(tr("%1 is the cipher file itself"), {target})};
  }
  // The same file through another mount has another identity.
  if (entry.stamp && input.stamp && entry.stamp->size == input.stamp->size &&
      entry.stamp->modified == input.stamp->modified) {
    throw Refusal{DecodeStatus::kTargetIsInput,
                  fill(tr("%1 has the cipher file's size and modification time, so it is "
                          "probably the cipher file itself (through another mount or name)"),
                       {target})};
  }
  for (const WrittenFile& earlier : request.written_before) {
    if (entry.identity == earlier.identity || same_folded_entry(disk, target, earlier.path)) {
      throw Refusal{DecodeStatus::kTargetWrittenBefore, fill(tr("%1 was written before"), {target}),
                    earlier.identity};
    }
  }
  if (entry.kind == EntryKind::kOther) {
    throw Refusal{
        DecodeStatus::kTargetNotRegular,
        fill(tr("%1 is not a regular file, and only a regular file is replaced"), {target})};
  }
  if (entry.kind == EntryKind::kRegularFile && !request.replace) {
    throw Refusal{DecodeStatus::kTargetExists, fill(tr("%1 exists"), {target})};
  }
}

// Copies the plain head unchanged and deciphers the rest, as the stub does.
uint64_t stream_payload(CipherFileReader& reader, OutputFile& out, const StubKey& key,
                        unsigned threads, DecodeObserver& observer, DecodeOutcome& outcome) {
  // Made once the pipeline holds its blocks: where memory is short
  // (ulimit -v), the kernel's team then gets what is left, and fewer
  // members, instead of the blocks failing.
  std::optional<PayloadDecipher> payload;
  const auto make_payload = [&] {
    payload.emplace(key.bytes(), threads);
    outcome.threads_refused = payload->threads_refused();
  };
  // The kernel's other threads are called in only while the writer waits for
  // it: when the disk is the slower, they would only take cores and cache
  // from the reader and the writer.
  const auto decipher = [&](std::span<uint8_t> block, uint64_t, bool share) {
    payload->next(block, share);
  };
  const PipelineResult result = run_pipeline(reader, out, decipher, observer, make_payload);
  if (result.cancelled) throw Refusal{DecodeStatus::kCancelled, tr("cancelled")};
  return result.bytes;
}

// Runs `decode` and turns what it throws into the outcome's status.
template <typename Decode>
DecodeOutcome outcome_of(Decode decode) {
  DecodeOutcome outcome;  // kWritten until something fails
  try {
    decode(outcome);
    return outcome;
  } catch (const FormatError& e) {
    outcome.status = DecodeStatus::kNotCipherFile;
    outcome.detail = e.what();
  } catch (const NotAFileError& e) {
    outcome.status = DecodeStatus::kNotCipherFile;
    outcome.detail = fill(tr("not a cipher file: %1"), {e.what()});
  } catch (const InputChangedError& e) {
    outcome.status = DecodeStatus::kInputChanged;
    outcome.detail = e.what();
  } catch (const Refusal& r) {
    outcome.status = r.status;
    outcome.detail = r.detail;
    outcome.identity = r.identity;
  } catch (const DiskError& e) {
    outcome.status = DecodeStatus::kDiskError;
    outcome.detail = e.what();
    outcome.system_error = e.system_error;
  } catch (const std::system_error& e) {  // no thread to decipher on
    outcome.status = DecodeStatus::kDiskError;
    outcome.detail = fill(tr("cannot start a thread: %1"), {e.what()});
  } catch (const std::bad_alloc&) {  // a limit on the address space
    outcome.status = DecodeStatus::kDiskError;
    outcome.detail = tr("not enough memory to decode it");
  }
  return outcome;
}

}  // namespace

PayloadDecipher::PayloadDecipher(std::span<const uint8_t> key, unsigned threads)
    : kernel_(key, fastest_path(), threads, PayloadKernel::Sharing::kMeasured) {}

void PayloadDecipher::next(std::span<uint8_t> block, bool share) {
  const size_t plain = size_t(
      std::min<uint64_t>(block.size(), kPlainHeadSize - std::min<uint64_t>(at_, kPlainHeadSize)));
  kernel_.decipher(block.subspan(plain), block.subspan(plain), share);
  at_ += block.size();
}

StoredName stored_data_file_name(const CipherLayout& layout, const StubKey& key,
                                 TextEncoding& encoding) {
  NameField field = layout.scrambled_name;
  unscramble_name(field.data(), key.bytes()[1]);
  const DataFileName dos = dos_data_file_name(field);
  std::string refusal = dos.refusal;
  if (refusal.empty()) {
    std::optional<std::string> name = encoding.cp932_to_utf8(dos.name);
    if (!name) {
      refusal = tr("its code page 932 characters have no name here");
    } else if (const auto host = host_name_refusal(*name)) {
      refusal = *host;
    } else {
      return {std::move(name), {}};
    }
  }
  return {std::nullopt, fill(tr("refused the data file name \"%1\": %2"),
                             {describe_name_field(field, encoding), refusal})};
}

DecodeOutcome decode_cipher_file(const std::string& input, const DecodeRequest& request, Disk& disk,
                                 TextEncoding& encoding, DecodeObserver& observer) {
  DecodeOutcome outcome = outcome_of([&](DecodeOutcome& result) {
    CipherFileReader reader(disk.open_input(input), input);
    const InputSeen seen{input, reader.identity(), reader.stamp_at_open()};
    result.target = target_path(reader.layout(), request, encoding);
    check_target(disk, result.target, seen, request);
    // Dropped unfinished on any failure, it disappears.
    const std::unique_ptr<NewFile> out = disk.create_beside(result.target);
    observer.started(result.target, reader.payload_size());
    result.bytes_written =
        stream_payload(reader, *out, request.key, request.threads, observer, result);
    result.identity = out->identity();
    // The slow part first, so that nothing slow comes between the last look
    // at the target and the rename.
    out->flush();
    // A flush can take seconds on a slow disk: a cancel during it still
    // leaves nothing behind.
    if (observer.cancelled()) throw Refusal{DecodeStatus::kCancelled, tr("cancelled")};
    check_target(disk, result.target, seen, request);
    if (!out->put_in_place(request.replace)) {
      throw Refusal{DecodeStatus::kTargetExists, fill(tr("%1 exists"), {result.target})};
    }
  });
  if (outcome.status != DecodeStatus::kWritten) outcome.bytes_written = 0;
  return outcome;
}

DecodeOutcome decode_cipher_file_into(const std::string& input, const StubKey& key,
                                      unsigned threads, Disk& disk, OutputFile& stream,
                                      DecodeObserver& observer) {
  return outcome_of([&](DecodeOutcome& result) {
    CipherFileReader reader(disk.open_input(input), input);
    result.target = tr("standard output");
    if (stream.identity() == reader.identity()) {
      throw Refusal{DecodeStatus::kTargetIsInput,
                    fill(tr("%1 is the cipher file itself"), {result.target})};
    }
    observer.started(result.target, reader.payload_size());
    result.bytes_written = stream_payload(reader, stream, key, threads, observer, result);
    stream.flush();
  });
}

}  // namespace cod
