// Stub programs of any shape for the decoder's tests: an MZ header, the jump
// and an empty data block, and filler for code. The decoder never runs a
// stub, so only the layout matters; cod::fixture fills in the data block.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "format/data_block.h"
#include "format/mz_header.h"

namespace cod::test_support {

// `header_paragraphs` × 16 bytes of header, then `image_size` bytes of image.
inline std::vector<uint8_t> fake_stub(uint32_t image_size = 599, uint16_t header_paragraphs = 2) {
  const uint32_t header = header_paragraphs * uint32_t(kMzParagraphSize);
  const uint32_t total = header + image_size;
  std::vector<uint8_t> stub(total, 0x90);
  std::memset(stub.data(), 0, header);
  const auto put = [&](size_t at, uint16_t value) {
    stub[at] = uint8_t(value);
    stub[at + 1] = uint8_t(value >> 8);
  };
  stub[0] = kMzSignature[0];
  stub[1] = kMzSignature[1];
  put(kMzLastPageBytes, uint16_t(total % kMzPageSize));
  put(kMzPageCount, uint16_t((total + kMzPageSize - 1) / kMzPageSize));
  put(kMzHeaderParagraphs, header_paragraphs);
  put(kMzRelocationTable, kMzFixedHeaderSize);  // an empty table, after the fixed part
  stub[header] = kJumpOpcode;
  stub[header + 1] = kJumpDistance;
  StubDataBlock block{};
  std::memset(block.name, ' ', sizeof block.name);
  std::memcpy(block.extension, ".kvn", 4);
  std::memcpy(block.prompt, "Please set PASSWORD option!!", 28);
  block.dollar = '$';
  std::memcpy(&stub[header + kDataBlockOffset], &block, sizeof block);
  return stub;
}

}  // namespace cod::test_support
