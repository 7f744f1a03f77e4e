#include "core/stub_key.h"

#include <algorithm>

namespace cod {

StubPassword stub_password(std::span<const uint8_t> cp932) {
  auto at = std::find_if(cp932.begin(), cp932.end(), [](uint8_t b) { return b != ' '; });
  const auto end = std::find_if(at, cp932.end(), [](uint8_t b) { return b <= ' '; });
  const bool dropped = std::any_of(end, cp932.end(), [](uint8_t b) { return b > ' '; });
  return {std::vector<uint8_t>(at, end), dropped};
}

}  // namespace cod
