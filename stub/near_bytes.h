// Byte pointers into the stub's own segment. The compiler addresses memory
// through 32-bit registers with 32-bit displacements even in real mode;
// these go through BX, SI and DI with 16-bit addressing instead, which is
// what keeps the stub's loops short. DS and ES are our segment, so a 16-bit
// offset is the whole address and can never exceed 0xFFFF.
#pragma once

#include <stdint.h>

namespace cod {

// What `p[i]` gives: a load or a store at the buffer's fixed offset plus
// an index in BX. The asm is volatile so that reads stay ordered against DOS
// filling the buffers.
struct NearByte {
  uint8_t* base;
  uint16_t index;

  operator uint8_t() const {
    uint8_t b;
    if (__builtin_constant_p(index)) {
      asm volatile("movb %c1, %0" : "=q"(b) : "i"(base + index));
    } else {
      asm volatile("movb %c1(%%bx), %0" : "=q"(b) : "i"(base), "b"(index));
    }
    return b;
  }
  // A byte XORed with one of ours, as one instruction with a memory operand.
  friend uint8_t operator^(uint8_t a, NearByte b) {
    asm volatile("xorb %c1(%%bx), %0" : "+q"(a) : "i"(b.base), "b"(b.index));
    return a;
  }
  NearByte& operator=(uint8_t b) {
    asm volatile("movb %2, %c0(%%bx)" : : "i"(base), "b"(index), "q"(b) : "memory");
    return *this;
  }
};

// Our buffers are fixed places in the segment: wherever the stub indexes a
// buffer its address is a link-time constant and goes into the instruction.
struct NearBytes {
  uint8_t* p;

  NearByte operator[](uint16_t i) const { return {p, i}; }
};

// A cursor that steps through one of our buffers byte by byte, as the string
// instructions do: DS:SI for reading, ES:DI for writing.
struct NearCursor {
  uint16_t at;

  // Loaded in asm, the offset stays a 16-bit immediate: the compiler would
  // widen it to a 32-bit one.
  NearCursor(const void* p) { asm("movw $%c1, %0" : "=r"(at) : "i"(p)); }
  bool operator==(const NearCursor&) const = default;
  NearByte operator*() const { return {nullptr, at}; }
  NearCursor& operator++() {
    ++at;
    return *this;
  }
  NearCursor operator+(uint16_t n) const {
    NearCursor p = *this;
    p.at = uint16_t(at + n);
    return p;
  }
};

// The stream steps of cod_transforms.h, one string instruction each.
inline uint8_t next_byte(NearCursor& p) {
  uint8_t b;
  asm volatile("lodsb" : "=a"(b), "+S"(p.at));
  return b;
}
inline void put_byte(NearCursor& p, uint8_t b) {
  asm volatile("stosb" : "+D"(p.at) : "a"(b) : "memory");
}

}  // namespace cod
