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
#include "core/utf8.h"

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

inline StubKeyResult make_stub_key(std::string_view typed_utf8, TextEncoding& encoding) {
  if (!is_utf8(typed_utf8)) return {std::nullopt, PasswordRefusal::kNotUtf8, false};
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
