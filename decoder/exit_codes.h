// The exit codes of coddecode, as --help lists them.
#pragma once

namespace cod::decoder {

inline constexpr int kExitSuccess = 0;
// Several cipher files were given and at least one of them failed.
inline constexpr int kExitSomeFailed = 1;
// Bad options, no file, or a password the stub could not take.
inline constexpr int kExitUsage = 2;
// A file that is not a cipher file, or one cut off before its payload.
inline constexpr int kExitNotCipherFile = 3;
// A read or write error: the cipher file cannot be opened or read, or the
// data file cannot be written (full disk, refused name, or an existing data
// file without --force).
inline constexpr int kExitIoError = 4;

}  // namespace cod::decoder
