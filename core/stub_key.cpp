#include "core/stub_key.h"

#include <algorithm>
#include <vector>

#include "core/secret_memory.h"

namespace cod {
namespace {

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates
// or code points beyond U+10FFFF.
bool is_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const uint8_t lead = uint8_t(text[i]);
    const size_t length = lead < 0x80   ? 1
                          : lead < 0xC2 ? 0
                          : lead < 0xE0 ? 2
                          : lead < 0xF0 ? 3
                          : lead < 0xF5 ? 4
                                        : 0;
    if (length == 0 || i + length > text.size()) return false;
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const uint8_t next = uint8_t(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    static constexpr uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

bool is_blank(char c) {
  return uint8_t(c) <= 0x20;
}

}  // namespace

StubKey::StubKey(std::span<const uint8_t> bytes) : bytes_{}, size_(uint8_t(bytes.size())) {
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

StubKey::StubKey(const StubKey& other) : bytes_(other.bytes_), size_(other.size_) {}

StubKey& StubKey::operator=(const StubKey& other) {
  bytes_ = other.bytes_;
  size_ = other.size_;
  return *this;
}

StubKey::~StubKey() {
  wipe_bytes(std::as_writable_bytes(std::span(bytes_)));
}

StubKeyResult make_stub_key(std::string_view typed_utf8, TextEncoding& encoding) {
  if (!is_utf8(typed_utf8)) return {std::nullopt, PasswordRefusal::kNotUtf8};
  // The stub's word in code page 932 is this word in UTF-8: the characters
  // up to U+0020 are the only ones that become bytes up to 0x20, one byte
  // each, and no double-byte character holds such a byte. So the word is cut
  // before it is converted, and what follows it is never converted at all.
  const auto begin =
      std::find_if(typed_utf8.begin(), typed_utf8.end(), [](char c) { return c != ' '; });
  const auto end = std::find_if(begin, typed_utf8.end(), is_blank);
  const bool dropped = std::any_of(end, typed_utf8.end(), [](char c) { return !is_blank(c); });
  std::optional<std::vector<uint8_t>> cp932 = encoding.utf8_to_cp932(std::string_view(begin, end));
  StubKeyResult result{std::nullopt, std::nullopt, dropped};
  if (!cp932) {
    result.refusal = PasswordRefusal::kNotInCodePage932;
  } else if (cp932->size() < kMinPasswordBytes) {
    result.refusal = PasswordRefusal::kTooShort;
  } else if (cp932->size() > kMaxPasswordBytes) {
    result.refusal = PasswordRefusal::kTooLong;
  } else {
    result.key = StubKey(*cp932);
  }
  if (cp932) wipe(*cp932);
  return result;
}

}  // namespace cod
