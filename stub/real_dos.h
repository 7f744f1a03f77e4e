// The stub's thin layer over DOS: one wrapper per INT 21h function it uses.
// Each wrapper loads only the registers that DOS reads (only AH where the
// function takes nothing in AL) and declares as outputs every register that
// DOS may change, so that the compiler never keeps a value in one across the
// call. The PSP is read through GS and the environment through FS, so DS
// stays on our own segment.
#pragma once

#include <stdint.h>

#include "stub/near_bytes.h"

namespace cod {

struct RealDos {
  using BytePtr = NearBytes;
  using ByteCursor = NearCursor;

  static void select_psp() {
    uint16_t ax, segment;
    asm volatile("movb $0x62, %%ah\n\tint $0x21" : "=a"(ax), "=b"(segment));
    asm volatile("movw %0, %%gs" : : "r"(segment) : "memory");
  }
  // Reads step through the block like LODSB with a segment override: the
  // offset is 16-bit, so an address can never exceed 0xFFFF.
  static uint8_t psp_next(uint16_t& offset) {
    uint8_t b;
    asm volatile("gs lodsb" : "=a"(b), "+S"(offset));
    return b;
  }
  // The offset is always a fixed field, so it goes into the instruction (as
  // a pointer-typed operand, which the compiler takes as an immediate).
  static uint16_t psp_word(uint16_t offset) {
    uint16_t w;
    asm volatile("movw %%gs:%c1, %0"
                 : "=r"(w)
                 : "i"(reinterpret_cast<const void*>(uintptr_t(offset))));
    return w;
  }

  static void select_env(uint16_t segment) {
    asm volatile("movw %0, %%fs" : : "r"(segment) : "memory");
  }
  static uint8_t env_next(uint16_t& offset) {
    uint8_t b;
    asm volatile("fs lodsb" : "=a"(b), "+S"(offset));
    return b;
  }

  // Handles, counts and results live in memory; moving them there inside the
  // asm keeps them 16-bit. Names and buffers are fixed places in our segment,
  // so their offsets go in as immediates.
  static bool open_read(const char* path, uint16_t& handle) {
    uint16_t ax = 0x3D00;  // access mode 0: read only
    bool failed;
    asm volatile("movw $%c3, %%dx\n\tint $0x21\n\tmovw %%ax, %1"
                 : "=@ccc"(failed), "=m"(handle), "+a"(ax)
                 : "i"(path)
                 : "dx", "memory");
    return !failed;
  }

  static bool create(const char* name, uint16_t& handle) {
    uint16_t ax;
    bool failed;
    asm volatile(
        "movb $0x3C, %%ah\n\tmovw $%c3, %%dx\n\txorw %%cx, %%cx\n\tint $0x21\n\tmovw %%ax, %1"
        : "=@ccc"(failed), "=m"(handle), "=a"(ax)
        : "i"(name)
        : "cx", "dx", "memory");
    return !failed;
  }

  static bool seek(const uint16_t& handle, const uint16_t& offset) {
    uint16_t ax = 0x4200;  // DX:AX comes back as the position
    bool failed;
    asm volatile("movw %2, %%bx\n\tmovw %3, %%dx\n\txorw %%cx, %%cx\n\tint $0x21"
                 : "=@ccc"(failed), "+a"(ax)
                 : "m"(handle), "m"(offset)
                 : "bx", "cx", "dx", "memory");
    return !failed;
  }

  static bool read(const uint16_t& handle, uint8_t* buffer, uint16_t count, uint16_t& got) {
    uint16_t ax;
    bool failed;
    asm volatile(
        "movb $0x3F, %%ah\n\tmovw %3, %%bx\n\tmovw $%c5, %%dx\n\tint $0x21\n\tmovw %%ax, %1"
        : "=@ccc"(failed), "=m"(got), "=a"(ax)
        : "m"(handle), "c"(count), "i"(buffer)
        : "bx", "dx", "memory");
    return !failed;
  }

  static bool write(const uint16_t& handle, const uint8_t* buffer, uint16_t count, uint16_t& put) {
    // The count written stays in AX, where the caller compares it at once,
    // and the count asked for in CX, which DOS leaves as it is.
    uint16_t ax;
    bool failed;
    asm volatile("movb $0x40, %%ah\n\tmovw %2, %%bx\n\tmovw $%c4, %%dx\n\tint $0x21"
                 : "=@ccc"(failed), "=a"(ax)
                 : "m"(handle), "c"(count), "i"(buffer)
                 : "bx", "dx", "memory");
    put = ax;
    return !failed;
  }

  static void close(const uint16_t& handle) {
    uint16_t ax;
    asm volatile("movb $0x3E, %%ah\n\tmovw %1, %%bx\n\tint $0x21"
                 : "=a"(ax)
                 : "m"(handle)
                 : "bx", "memory", "cc");
  }

  // Both end in the exit below, shared by every call site: DS:DX holds the
  // text, always a fixed message, so its offset goes in as an immediate, and
  // BX the 4Ch call with the exit code. Only the one success site loads BX
  // itself; the many failure sites leave that to the exit.
  [[noreturn, gnu::always_inline]] static void fail(const char* text) {
    asm volatile("movw $%c0, %%dx\n\tjmp stub_fail" : : "i"(text));
    __builtin_unreachable();
  }
  [[noreturn, gnu::always_inline]] static void finish(const char* text) {
    asm volatile("movw $%c0, %%dx\n\tmovw $0x4C00, %%bx\n\tjmp stub_exit" : : "i"(text));
    __builtin_unreachable();
  }
};

// The end of every run: print the message at DS:DX, then exit through the 4Ch
// call in BX. In the text's second subsection it follows the run's code in
// the same section, so that the jumps from the failure paths at the end of
// that code come out short.
asm(R"(
        .text 1
stub_fail:
        movw    $0x4C01, %bx
stub_exit:
        movb    $0x09, %ah
        int     $0x21
        movw    %bx, %ax
        int     $0x21
        .text 0
)");

}  // namespace cod
