// Conversions between the host's text and code page 932, the code page the
// stub sees its command line in and DOS keeps file names in. Host text is
// UTF-8 on every host (the Windows layer converts from and to UTF-16).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cod {

class TextEncoding {
 public:
  virtual ~TextEncoding() = default;
  // nullopt when the text is not UTF-8 or holds a character that code page
  // 932 has no bytes for; nothing is replaced by a look-alike.
  virtual std::optional<std::vector<uint8_t>> utf8_to_cp932(std::string_view text) = 0;
  // nullopt when the bytes are not valid code page 932.
  virtual std::optional<std::string> cp932_to_utf8(std::span<const uint8_t> bytes) = 0;
};

}  // namespace cod
