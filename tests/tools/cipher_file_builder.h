// Builds cipher files around a built stub for the tests: fills the data
// block, scrambles the name and enciphers the body, the inverses of what the
// stub and the decoder undo. Not a user feature.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cod::fixture {

using Bytes = std::vector<uint8_t>;

struct CipherFileContents {
  std::string base_name;  // the plain base name, 1 to 8 bytes (DOS keeps it upper case)
  Bytes password;         // as the stub sees it: code page 932 bytes, at least 2
  Bytes data;             // the data file: plain head, then the body to encipher
  // Written into the payload offset field instead of the end of the stub.
  std::optional<uint16_t> payload_offset;
};

// Scrambles `name` into the 8-byte field with the name key (the password's
// second byte); pads a short name with spaces. Throws std::invalid_argument
// when a stored byte would be a space, which would end the name early.
void scramble_name(const std::string& name, uint8_t key, uint8_t field[8]);

// Enciphers `data` in place, the inverse of the payload cipher.
void encipher_body(const Bytes& password, Bytes& data);

// The stub followed by the payload, with the data block filled in.
Bytes build_cipher_file(const Bytes& stub, const CipherFileContents& contents);

Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);

inline Bytes to_bytes(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

}  // namespace cod::fixture
