/*
 * Turns a stub, a name, a password and plain data into one cipher file: build_cipher_file patches
 * the data block in a copy of the stub, then appends the enciphered payload. The name chain starts
 * from the password's second byte, the body's from the password's length and last byte. In both,
 * each step depends on the bytes before it, so they must run from front to back. Unusable input
 * and failed file access end in an exception.
 */
#include "tests/tools/cipher_file_builder.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "format/cod_transforms.h"
#include "format/data_block.h"
#include "format/mz_header.h"

namespace cod::fixture {

void scramble_name(const std::string& name, uint8_t key, uint8_t field[8]) {
  if (name.empty() || name.size() > kNameFieldSize) {
    throw std::invalid_argument("a base name has 1 to 8 bytes: " + name);
  }
  std::memset(field, kNamePad, kNameFieldSize);
  for (size_t i = 0; i < name.size(); ++i) {
    const uint8_t stored = uint8_t(name[i]) ^ key;
    // A name byte equal to the running key ^ 0x20 lands here. The check covers each byte, since
    // the key changes with every stored one.
    if (stored == kNamePad) {
      throw std::invalid_argument("this name cannot be stored under this password: " + name);
    }
    field[i] = stored;
    key = stored;
  }
}

void encipher_body(const Bytes& password, Bytes& data) {
  if (password.size() < 2) throw std::invalid_argument("a password has at least 2 bytes");
  const size_t length = password.size();
  uint8_t state = uint8_t(length) ^ password[length - 1];
  size_t cursor = length - 1;
  for (size_t i = kPlainHeadSize; i < data.size(); ++i) {
    const uint8_t p = data[i];
    // Undoes p = (x - state) ^ key, modulo 256. With password "ab" the state starts at 0x60, so
    // 0xC2 becomes (0xC2 ^ 0x62) + 0x60 = 0x100, stored as 0x00.
    const uint8_t x = uint8_t((p ^ password[cursor]) + state);
    data[i] = x;
    state = p ^ uint8_t(-x);
    cursor = cursor == 0 ? length - 1 : cursor - 1;
  }
}

Bytes build_cipher_file(const Bytes& stub, const CipherFileContents& contents) {
  if (stub.size() < kMzFixedHeaderSize || stub[0] != kMzSignature[0] ||
      stub[1] != kMzSignature[1]) {
    throw std::invalid_argument("not a stub");
  }
  const size_t image =
      size_t(stub[kMzHeaderParagraphs] | stub[kMzHeaderParagraphs + 1] << 8) * kMzParagraphSize;
  if (stub.size() < image + kCodeOffset) throw std::invalid_argument("not a stub");
  Bytes file = stub;
  StubDataBlock block;
  // The block is read first and written back whole, so fields not set here keep the stub's values.
  std::memcpy(&block, &file[image + kDataBlockOffset], sizeof block);
  if (contents.password.size() < 2) throw std::invalid_argument("a password has at least 2 bytes");
  scramble_name(contents.base_name, contents.password[1], block.name);
  block.payload_offset = contents.payload_offset.value_or(uint16_t(stub.size()));
  std::memcpy(&file[image + kDataBlockOffset], &block, sizeof block);

  Bytes payload = contents.data;
  encipher_body(contents.password, payload);
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Flushing before the test brings out errors of bytes still held in the stream's buffer, which
  // the destructor would swallow.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace cod::fixture
