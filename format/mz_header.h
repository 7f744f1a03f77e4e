// The fields of a DOS program's MZ header: those that locate its image (all
// that a cipher file's reader checks, and all that the tests' stubs fill in)
// and those a loader reads to start it (what the tests' emulator does and the
// stub's header must get right). Freestanding, like the rest of format/.
#pragma once

#include <stdint.h>

namespace cod {

inline constexpr uint8_t kMzSignature[2] = {'M', 'Z'};  // at offset 0

// Little-endian 16-bit words, by their offset in the header.
inline constexpr uint16_t kMzLastPageBytes = 0x02;       // used in the last page; 0: all of it
inline constexpr uint16_t kMzPageCount = 0x04;           // pages of file, the last one in part
inline constexpr uint16_t kMzRelocationCount = 0x06;     // segment fix-ups the loader applies
inline constexpr uint16_t kMzHeaderParagraphs = 0x08;    // header size: the image starts after it
inline constexpr uint16_t kMzMinExtraParagraphs = 0x0A;  // memory needed beyond the image
inline constexpr uint16_t kMzInitialSs = 0x0E;           // stack segment, relative to the image
inline constexpr uint16_t kMzInitialSp = 0x10;
inline constexpr uint16_t kMzInitialIp = 0x14;
inline constexpr uint16_t kMzInitialCs = 0x16;        // code segment, relative to the image
inline constexpr uint16_t kMzRelocationTable = 0x18;  // offset of the (empty) relocation table

// The fixed part of the header, up to the overlay number.
inline constexpr uint16_t kMzFixedHeaderSize = 0x1C;
inline constexpr uint16_t kMzPageSize = 512;
inline constexpr uint16_t kMzParagraphSize = 16;

// Where the program ends in the file, from its page count and the bytes
// used in its last page (below kMzPageSize); the image is what lies between
// the header and that end.
inline constexpr uint32_t mz_program_end(uint16_t pages, uint16_t last_page_bytes) {
  return uint32_t(pages) * kMzPageSize - (last_page_bytes ? kMzPageSize - last_page_bytes : 0);
}

}  // namespace cod
