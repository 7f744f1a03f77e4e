// The password as the stub takes it from its command tail: leading spaces
// skipped, then the bytes above 0x20 up to the first one that is not. Only
// the space is skipped, so a leading tab leaves an empty password.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace cod {

// The stub needs two bytes: the second keys the name, the last the payload.
inline constexpr size_t kMinPasswordBytes = 2;
// DOS keeps at most 126 bytes of command tail, one of them the space in front
// of the password, so no longer password ever reaches the stub.
inline constexpr size_t kMaxPasswordBytes = 125;

struct StubPassword {
  std::vector<uint8_t> key;  // the first word
  bool words_dropped;        // something other than blanks followed it
};

StubPassword stub_password(std::span<const uint8_t> cp932);

}  // namespace cod
