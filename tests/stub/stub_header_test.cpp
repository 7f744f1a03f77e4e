// What the built stub's MZ header asks of DOS. Interrupt handlers of DOS and
// of resident programs run on our stack, which no emulator run shows (the
// emulator serves INT 21h without pushing), so the room they get is checked
// here, on the header values themselves.
#include <gtest/gtest.h>

#include "format/mz_header.h"
#include "stub/stub_run.h"
#include "tests/harness/dos_process.h"
#include "tests/tools/cipher_file_builder.h"

namespace cod {
namespace {

using harness::word_at;

TEST(StubHeader, StackLiesInTheGrantedMemoryWithRoomForInterruptHandlers) {
  const fixture::Bytes exe = fixture::read_file(COD_STUB_EXE);
  const uint32_t header = word_at(exe, kMzHeaderParagraphs) * uint32_t(kMzParagraphSize);
  const uint32_t image = uint32_t(exe.size()) - header;
  // The least DOS grants: the image in whole paragraphs and the minimum extra.
  const uint32_t granted =
      (image + 15) / 16 * 16 + word_at(exe, kMzMinExtraParagraphs) * uint32_t(kMzParagraphSize);
  const uint32_t stack_top =
      word_at(exe, kMzInitialSs) * uint32_t(kMzParagraphSize) + word_at(exe, kMzInitialSp);
  // The work area follows the image at the next even offset.
  const uint32_t work_end = (image + 1) / 2 * 2 + uint32_t(sizeof(StubWork));
  // The stub of the cipher files in use: a 599-byte image, its stack top at
  // 0x1500 and its 4096-byte work area right below it.
  constexpr uint32_t kRoomOfTheStubInUse = 0x1500 - 4096 - 599;

  EXPECT_LE(stack_top, granted);
  EXPECT_EQ(stack_top % 2, 0u);
  ASSERT_GT(stack_top, work_end);
  EXPECT_GE(stack_top - work_end, kRoomOfTheStubInUse);
}

}  // namespace
}  // namespace cod
