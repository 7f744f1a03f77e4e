// The one place where the page meets the core's password rule. The rule
// itself belongs to the core (core/stub_key.h: make_stub_key); until that
// header is on this branch, the same API is stood in for here over the
// core's stub_password, so that only this file changes when it lands.
#pragma once

#if __has_include("core/stub_key.h")
#include "core/stub_key.h"
#else
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/stub_password.h"
#include "core/text_encoding.h"

namespace cod {

// Stand-in for core/stub_key.h until it lands.
class StubKey {
 public:
  explicit StubKey(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

enum class PasswordRefusal { kNotUtf8, kNotInCodePage932, kTooShort, kTooLong };

struct StubKeyResult {
  std::optional<StubKey> key;
  std::optional<PasswordRefusal> refusal;
  bool later_words_dropped = false;
};

namespace stand_in {
inline bool is_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    size_t n = b < 0x80                 ? 1
               : b >= 0xC2 && b <= 0xDF ? 2
               : b >= 0xE0 && b <= 0xEF ? 3
               : b >= 0xF0 && b <= 0xF4 ? 4
                                        : 0;
    if (n == 0 || s.size() - i < n) return false;
    uint32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
      c = c << 6 | (uint8_t(s[i + k]) & 0x3F);
    }
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c < 0xE000)) {
      return false;
    }
    i += n;
  }
  return true;
}
}  // namespace stand_in

inline StubKeyResult make_stub_key(std::string_view typed_utf8, TextEncoding& encoding) {
  if (!stand_in::is_utf8(typed_utf8)) return {std::nullopt, PasswordRefusal::kNotUtf8, false};
  const auto cp932 = encoding.utf8_to_cp932(typed_utf8);
  if (!cp932) return {std::nullopt, PasswordRefusal::kNotInCodePage932, false};
  StubPassword stub = stub_password(*cp932);
  if (stub.key.size() < kMinPasswordBytes) {
    return {std::nullopt, PasswordRefusal::kTooShort, stub.words_dropped};
  }
  if (stub.key.size() > kMaxPasswordBytes) {
    return {std::nullopt, PasswordRefusal::kTooLong, stub.words_dropped};
  }
  return {StubKey(std::move(stub.key)), std::nullopt, stub.words_dropped};
}

}  // namespace cod
#endif
