// The stub's run from the command tail to the exit code, written over a DOS
// layer so that the same steps run in the real-mode program (RealDos) and on
// the host under a fake DOS in unit tests.
//
// A Dos provides two byte pointer types for our own buffers, both built from
// a plain pointer: `BytePtr`, indexed, and `ByteCursor`, stepped through with
// next_byte and put_byte. And these, each mapping to one DOS service:
//   void select_psp();                    62h: later psp_* reads see our PSP
//   uint8_t psp_next(uint16_t& offset);   read from the PSP, step past it
//   uint16_t psp_word(uint16_t offset);
//   void select_env(uint16_t segment);    later env_next reads see that block
//   uint8_t env_next(uint16_t& offset);
//   bool open_read(const char* path, uint16_t& handle);       3Dh, mode 0
//   bool create(const char* name, uint16_t& handle);          3Ch
//   bool seek(uint16_t handle, uint16_t offset);               42h, from start
//   bool read(uint16_t handle, uint8_t* buf, uint16_t n, uint16_t& got);         3Fh
//   bool write(uint16_t handle, const uint8_t* buf, uint16_t n, uint16_t& put);  40h
//   void close(uint16_t handle);          3Eh, result ignored
//   [[noreturn]] void fail(const char* text);    09h then 4Ch with code 1
//   [[noreturn]] void finish(const char* text);  09h then 4Ch with code 0
// Each returns false where DOS sets the carry flag.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "format/cod_transforms.h"
#include "format/cp932.h"
#include "format/data_block.h"

namespace cod {

inline constexpr uint16_t kBlockSize = 1024;
inline constexpr uint16_t kPasswordBufferSize = 128;
inline constexpr uint16_t kPathBufferSize = 128;
// The command tail: 127 bytes from 81h to the end of the PSP.
inline constexpr uint16_t kTailStart = 0x81;
inline constexpr uint16_t kTailEnd = 0x100;
inline constexpr uint16_t kEnvSegmentField = 0x2C;

// A message as DOS prints it: up to its '$', with no NUL behind that.
template <uint16_t N>
struct DosMessage {
  char text[N - 1];
  constexpr DosMessage(const char (&literal)[N]) : text() {
    for (uint16_t i = 0; i + 1 < N; ++i) text[i] = literal[i];
  }
};

inline constexpr DosMessage kOpenError("file open error!!\r\n$");
inline constexpr DosMessage kReadError("file read error!!\r\n$");
inline constexpr DosMessage kWriteError("file write error!!\r\n$");
inline constexpr DosMessage kBanner("converted by tev\r\n\x81\x55 vesku/Quillfen\r\n$");

// Everything the run writes besides the name field: no heap, fixed buffers.
struct StubWork {
  uint8_t password[kPasswordBufferSize];
  uint8_t path[kPathBufferSize];
  uint8_t out[kBlockSize];
  uint8_t in[kBlockSize];
  uint16_t in_handle;
  uint16_t out_handle;
  uint16_t count;
  uint16_t length;
  PayloadCipher<uint16_t> cipher;
};

// Runs the stub to its end: every failure prints its message and exits with
// code 1 at once, success prints the banner and exits with code 0.
template <class Dos>
[[noreturn, gnu::always_inline]] inline void run_stub(Dos& dos, StubDataBlock& block, StubWork& w) {
  // The password is the first word of the tail: skip spaces only, then take
  // bytes above 0x20. Bounded by the tail, which the buffer outsizes.
  using BytePtr = typename Dos::BytePtr;
  using ByteCursor = typename Dos::ByteCursor;
  dos.select_psp();
  uint16_t at = kTailStart;
  uint8_t b = ' ';
  while (at != kTailEnd && (b = dos.psp_next(at)) == ' ') {
  }
  ByteCursor password{w.password};
  uint16_t length = 0;
  while (b > ' ') {
    put_byte(password, b);
    ++length;
    if (at == kTailEnd) break;
    b = dos.psp_next(at);
  }
  if (length < 2) dos.fail(block.prompt);
  w.length = length;
  w.cipher.begin(BytePtr{w.password}, length);

  // Our own full path follows the environment strings, the empty string that
  // ends them, and a count word. The strings end at the first two NULs in a
  // row, or at a lone NUL when there are none.
  dos.select_env(dos.psp_word(kEnvSegmentField));
  uint16_t env = 0;
  for (uint8_t before, c = 0;;) {
    before = c;
    c = dos.env_next(env);
    if ((before | c) == 0) break;
  }
  // Some DOS (DOSBox among them) gives no strings as two NULs rather than
  // one, so NULs are skipped up to the count, whose low byte is never 0 (it
  // counts the one string behind it), then its high byte.
  while (dos.env_next(env) == 0) {
  }
  ++env;
  {
    ByteCursor path{w.path};
    uint8_t room = kPathBufferSize;
    uint8_t c;
    do {
      c = dos.env_next(env);
      put_byte(path, c);
      if (c == 0) goto path_copied;
    } while (--room != 0);
  }
  // A path that outgrows its buffer runs into the open error, which sits
  // here, amid the jumps to it, so that they all come out short.
open_failed:
  dos.fail(kOpenError.text);
path_copied:

  // The name comes from the file: one that names a folder or a drive would
  // put the data file outside the current directory. The check runs over
  // the whole string that DOS creates, up to its NUL behind the extension,
  // and reads it in code page 932 as DOS does: the byte after a lead byte
  // is the second half of a character, not a separator, but a NUL there
  // still ends the string.
  unscramble_name(ByteCursor{block.name}, BytePtr{w.password}[1]);
  {
    // A pointer into the whole block, as the string runs on past the name
    // field.
    ByteCursor name{reinterpret_cast<uint8_t*>(&block) + offsetof(StubDataBlock, name)};
    for (uint8_t n; (n = next_byte(name)) != 0;) {
      if (n == '\\') goto open_failed;
      if (n == '/') goto open_failed;
      if (n == ':') goto open_failed;
      if (is_lead_byte(n) && next_byte(name) == 0) break;
    }
  }

  // Open ourselves first, so that a failure here never truncates a data file
  // left by an earlier run; read-only, so read-only media work.
  if (!dos.open_read(reinterpret_cast<const char*>(w.path), w.in_handle)) goto open_failed;
  if (!dos.create(reinterpret_cast<const char*>(block.name), w.out_handle)) goto open_failed;
  if (!dos.seek(w.in_handle, block.payload_offset)) goto read_failed;

  // The plain head is read straight into the output block, so that every
  // write comes from there; every later block is deciphered into it. A
  // read of 0 bytes ends the run.
  if (!dos.read(w.in_handle, w.out, kPlainHeadSize, w.count)) goto read_failed;
  for (;;) {
    // Loaded once: the DOS calls may change memory, so every use of
    // w.count would load it again; a register that DOS leaves alone keeps it.
    const uint16_t count = w.count;
    if (count == 0) {
      dos.close(w.in_handle);
      dos.close(w.out_handle);
      dos.finish(kBanner.text);
    }
    uint16_t written;
    if (!dos.write(w.out_handle, w.out, count, written) || written != count) {
      dos.fail(kWriteError.text);
    }
    if (!dos.read(w.in_handle, w.in, kBlockSize, w.count)) goto read_failed;
    w.cipher.decipher(BytePtr{w.password}, w.length, ByteCursor{w.in}, ByteCursor{w.out}, w.count);
  }

read_failed:
  dos.fail(kReadError.text);
}

}  // namespace cod
