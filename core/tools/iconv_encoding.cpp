#include "core/tools/iconv_encoding.h"

#include <iconv.h>

#include "core/memory/secret_memory.h"

namespace cod {
namespace {

// Converts all of `in`, or nothing: any byte or character without an exact
// counterpart fails the whole text.
// The text may be a password: what a failure leaves of it is cleared.
std::optional<std::string> convert(const char* to, const char* from, std::string_view in) {
  const iconv_t cd = ::iconv_open(to, from);
  if (cd == iconv_t(-1)) return std::nullopt;
  std::string out(in.size() * 4 + 8, '\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  const size_t result = ::iconv(cd, &src, &src_left, &dst, &dst_left);
  ::iconv_close(cd);
  // A non-zero count means characters were converted inexactly.
  if (result != 0 || src_left != 0) {
    wipe(out);
    return std::nullopt;
  }
  out.resize(out.size() - dst_left);
  return out;
}

class IconvEncoding : public TextEncoding {
 public:
  std::optional<std::vector<uint8_t>> utf8_to_cp932(std::string_view text) override {
    std::optional<std::string> out = convert("CP932", "UTF-8", text);
    if (!out) return std::nullopt;
    std::vector<uint8_t> bytes(out->begin(), out->end());
    wipe(*out);
    return bytes;
  }
  std::optional<std::string> cp932_to_utf8(std::span<const uint8_t> bytes) override {
    return convert("UTF-8", "CP932",
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
};

}  // namespace

std::unique_ptr<TextEncoding> make_iconv_encoding() {
  for (const auto& [to, from] : {std::pair{"CP932", "UTF-8"}, std::pair{"UTF-8", "CP932"}}) {
    const iconv_t cd = ::iconv_open(to, from);
    if (cd == iconv_t(-1)) return nullptr;
    ::iconv_close(cd);
  }
  return std::make_unique<IconvEncoding>();
}

}  // namespace cod
