#include "core/stub_key.h"

#include <algorithm>
#include <vector>

#include "core/memory/secret_memory.h"
#include "core/utf8.h"

namespace cod {
namespace {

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
  // The stub's word in code page 932 is this word in UTF-8: the characters
  // up to U+0020 are the only ones that become bytes up to 0x20, one byte
  // each, and no other character's bytes, in UTF-8 or in code page 932, hold
  // such a byte. So the word is cut before anything else, and what follows
  // it is never checked or converted at all.
  const auto begin =
      std::find_if(typed_utf8.begin(), typed_utf8.end(), [](char c) { return c != ' '; });
  const auto end = std::find_if(begin, typed_utf8.end(), is_blank);
  const bool dropped = std::any_of(end, typed_utf8.end(), [](char c) { return !is_blank(c); });
  // substr rather than string_view(begin, end): emscripten's C++ library
  // lacks that C++20 constructor.
  const std::string_view word =
      typed_utf8.substr(size_t(begin - typed_utf8.begin()), size_t(end - begin));
  StubKeyResult result{
      .key = std::nullopt, .refusal = std::nullopt, .later_words_dropped = dropped};
  if (!is_utf8(word)) {
    result.refusal = PasswordRefusal::kNotUtf8;
    return result;
  }
  std::optional<std::vector<uint8_t>> cp932 = encoding.utf8_to_cp932(word);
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
