// Turns one cipher file into its data file: checks the layout, names the
// data file, streams the payload through the cipher into a temporary file
// beside the target and renames it into place once complete. Nothing is
// printed here: the outcome says what happened, and the front door that
// called it words it for its user.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/cipher_file_reader.h"
#include "core/decode_observer.h"
#include "core/disk.h"
#include "core/stub_key.h"
#include "core/text_encoding.h"

namespace cod {

// A data file that the caller wrote, and the path it was written under: a
// name in the same folder equal to that path's under case folding is the
// same target on case-insensitive file systems.
struct WrittenFile {
  FileIdentity identity;
  std::string path;
};

struct DecodeRequest {
  StubKey key;            // as the stub keys with it
  std::string directory;  // empty: the current folder
  std::optional<std::string> output_file;
  bool replace = false;  // an existing data file may be replaced
  // Data files that the caller wrote before: never replaced, even with
  // `replace`, so that one run cannot undo its own work.
  std::vector<WrittenFile> written_before;
  unsigned threads = 1;  // that may decipher, at least 1
};

// Whatever the request, the target is never the cipher file itself (nor a
// name in its folder equal to its name under case folding, nor a file of its
// size and modification time), never anything but a regular file, and never
// one of `written_before` (nor a name equal to one of theirs when folded).
enum class DecodeStatus {
  kWritten,
  kNotCipherFile,  // or cut off before its payload, or no regular file
  kInputChanged,   // the cipher file changed (size, or change or modification time) while read
  kNameRefused,    // the stored name cannot name a file here
  kTargetExists,   // and replacing it was not asked for
  kTargetIsInput,
  kTargetNotRegular,
  kTargetWrittenBefore,
  kDiskError,
  kCancelled,
};

struct DecodeOutcome {
  DecodeStatus status = DecodeStatus::kWritten;
  std::string target;  // the data file's path, once known
  uint64_t bytes_written = 0;
  std::string detail;  // what went wrong, in English, for messages
  // The file written; for kTargetWrittenBefore the earlier file it is.
  std::optional<FileIdentity> identity;
  uint32_t system_error = 0;  // for kDiskError: the platform's number, when it has one
  // Of the request's threads, those the system would not start: the decode
  // ran on fewer, with the same bytes.
  unsigned threads_refused = 0;
};

// The data file's name as the stub would create it from the stored name
// field, in host text, or why that name cannot name a file here.
struct StoredName {
  std::optional<std::string> name;
  std::string refusal;  // when there is no name: why, naming the field
};
StoredName stored_data_file_name(const CipherLayout& layout, const StubKey& key,
                                 TextEncoding& encoding);

// The path that decode_cipher_file writes for `request` to a cipher file of
// `layout`: the request's output file, or the stored name in its folder; or
// why there is none.
struct DataFilePath {
  std::optional<std::string> path;
  std::string refusal;  // when there is no path: why
};
DataFilePath data_file_path(const CipherLayout& layout, const DecodeRequest& request,
                            TextEncoding& encoding);

DecodeOutcome decode_cipher_file(const std::string& input, const DecodeRequest& request, Disk& disk,
                                 TextEncoding& encoding, DecodeObserver& observer);

// Writes the data file into a stream (standard output): nothing is named or
// replaced, and what was written before a failure stays written. `threads`
// as in DecodeRequest.
DecodeOutcome decode_cipher_file_into(const std::string& input, const StubKey& key,
                                      unsigned threads, Disk& disk, OutputFile& stream,
                                      DecodeObserver& observer);

}  // namespace cod
