// Layout of the stub data block: the 80 bytes behind the two-byte jump at the
// start of every stub image, and the only part of the image that differs
// between cipher files. Freestanding, shared by the stub and host programs.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace cod {

// Where the data block sits in the stub image, and what frames it.
inline constexpr uint16_t kDataBlockOffset = 0x02;
inline constexpr uint16_t kCodeOffset = 0x52;
inline constexpr uint8_t kJumpOpcode = 0xEB;    // short jump ...
inline constexpr uint8_t kJumpDistance = 0x50;  // ... over the block to the code
inline constexpr uint8_t kPromptFieldSize = 64;
// Bytes of the payload stored unchanged in front of the cipher body.
inline constexpr uint16_t kPlainHeadSize = 7;

struct [[gnu::packed]] StubDataBlock {
  uint16_t payload_offset;        // absolute file offset of the payload
  uint8_t name[8];                // scrambled base name, padded with plain spaces
  char extension[4];              // ".kvn", plain
  char terminator;                // 0x00: ends the path that begins at `name`
  char prompt[kPromptFieldSize];  // "Please set PASSWORD option!!", NUL-filled
  char dollar;                    // "$": ends the prompt for DOS output
};

// Offsets are from the start of the image, as the format fixes them.
static_assert(sizeof(StubDataBlock) == 80);
static_assert(kDataBlockOffset + offsetof(StubDataBlock, payload_offset) == 0x02);
static_assert(kDataBlockOffset + offsetof(StubDataBlock, name) == 0x04);
static_assert(kDataBlockOffset + offsetof(StubDataBlock, extension) == 0x0C);
static_assert(kDataBlockOffset + offsetof(StubDataBlock, terminator) == 0x10);
static_assert(kDataBlockOffset + offsetof(StubDataBlock, prompt) == 0x11);
static_assert(kDataBlockOffset + offsetof(StubDataBlock, dollar) == 0x51);
static_assert(kDataBlockOffset + sizeof(StubDataBlock) == kCodeOffset);

}  // namespace cod
