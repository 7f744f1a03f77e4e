// The password rule of every front door: what the user typed becomes the key
// that the cipher file's program would take from its command line, or a
// refusal that the front door words in its own language.
//
// The program takes its password from its command tail in code page 932:
// leading spaces skipped, then the bytes above 0x20 up to the first one that
// is not. Only the space is skipped, so a leading tab leaves an empty
// password. The program keeps that loop of its own (it must stay tiny); this
// is the same rule for the host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/text_encoding.h"

namespace cod {

// The stub needs two bytes: the second keys the name, the last the payload.
inline constexpr size_t kMinPasswordBytes = 2;
// DOS keeps at most 126 bytes of command tail, one of them the space in front
// of the password, so no longer password ever reaches the stub.
inline constexpr size_t kMaxPasswordBytes = 125;

struct StubKeyResult;

// The password's first word in code page 932, kMinPasswordBytes to
// kMaxPasswordBytes long: what the stub keys with. Made by make_stub_key
// alone; every copy clears its bytes when it ends.
class StubKey {
 public:
  StubKey(const StubKey& other);
  StubKey& operator=(const StubKey& other);
  ~StubKey();

  std::span<const uint8_t> bytes() const { return std::span(bytes_).first(size_); }

 private:
  friend StubKeyResult make_stub_key(std::string_view typed_utf8, TextEncoding& encoding);
  explicit StubKey(std::span<const uint8_t> bytes);  // kMinPasswordBytes..kMaxPasswordBytes

  std::array<uint8_t, kMaxPasswordBytes> bytes_;
  uint8_t size_;
};

// Why a typed password gives no key.
enum class PasswordRefusal {
  kNotUtf8,
  kNotInCodePage932,  // its first word holds a character code page 932 lacks
  kTooShort,          // its first word is under kMinPasswordBytes
  kTooLong,           // its first word is over kMaxPasswordBytes
};

// Exactly one of key and refusal is set.
struct StubKeyResult {
  std::optional<StubKey> key;
  std::optional<PasswordRefusal> refusal;
  // Something other than blanks followed the first word, and the stub would
  // never see it.
  bool later_words_dropped = false;
};

// Takes the typed text's first word as the stub would, checks that it is
// UTF-8 and converts that word alone to code page 932 with `encoding`: what
// follows the first word may hold any bytes. Every copy of the password made
// on the way is cleared.
StubKeyResult make_stub_key(std::string_view typed_utf8, TextEncoding& encoding);

}  // namespace cod
