// No copy of the password, nor of the key stream made from it, is left in
// memory that coddecode frees. This binary replaces the global operator
// delete: while a run lasts, every block is searched before it is freed.
#include <gtest/gtest.h>
#include <malloc.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/platform/platform.h"
#include "core/tests/fake_stub.h"
#include "core/tests/memory_disk.h"
#include "decoder/decoder_app.h"
#include "decoder/exit_codes.h"
#include "decoder/tests/captured_console.h"
#include "tests/tools/cipher_file_builder.h"

namespace {

// What the freed blocks are searched for, set before a run begins.
std::atomic<bool> searching{false};
std::string sought_forward, sought_backward;  // the key stream runs backwards
std::atomic<size_t> freed_blocks{0}, blocks_with_secret{0};

void search_before_freeing(void* block) {
  if (!block || !searching.load(std::memory_order_acquire)) return;
  freed_blocks.fetch_add(1, std::memory_order_relaxed);
  const size_t size = malloc_usable_size(block);
  for (const std::string* sought : {&sought_forward, &sought_backward}) {
    if (memmem(block, size, sought->data(), sought->size())) {
      blocks_with_secret.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
}

void* allocate(size_t size, size_t alignment) {
  size = std::max<size_t>(size, 1);
  void* block = alignment <= alignof(std::max_align_t)
                    ? std::malloc(size)
                    : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (!block) throw std::bad_alloc();
  return block;
}

void release(void* block) {
  search_before_freeing(block);
  std::free(block);
}

}  // namespace

void* operator new(size_t size) {
  return allocate(size, 0);
}
void* operator new(size_t size, std::align_val_t alignment) {
  return allocate(size, size_t(alignment));
}
void operator delete(void* block) noexcept {
  release(block);
}
void operator delete(void* block, size_t) noexcept {
  release(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  release(block);
}
void operator delete(void* block, size_t, std::align_val_t) noexcept {
  release(block);
}

namespace cod::decoder {
namespace {

using fixture::Bytes;

Bytes plain_data(size_t size) {
  Bytes data(size);
  uint32_t seed = 7;
  for (uint8_t& b : data) {
    seed = seed * 1103515245 + 12345;
    b = uint8_t(seed >> 16);
  }
  return data;
}

// Long enough that no string holds it in place of a pointer.
const std::string kPassword = "Zr8Lm2Xv5Tr7Wp4Kc9Hs3";

TEST(FreedMemory, HoldsNoCopyOfThePasswordOrItsKeyStream) {
  sought_forward = kPassword.substr(0, 12);
  sought_backward.assign(kPassword.rbegin(), kPassword.rbegin() + 12);
  // Several stream blocks, so that the kernel's threads share the planes.
  const Bytes data = plain_data(12 << 20);
  const Bytes file = fixture::build_cipher_file(cod::test_support::fake_stub(),
                                                {"DATA", fixture::to_bytes(kPassword), data, {}});
  struct Case {
    std::vector<std::string> args;
    bool from_stdin;
    int code;
  } cases[] = {
      {{"-p", kPassword, "a.cod"}, false, kExitSuccess},
      {{"--password=" + kPassword, "--threads", "4", "a.cod"}, false, kExitSuccess},
      {{"-p" + kPassword, "--output", "-", "a.cod"}, false, kExitSuccess},
      {{"a.cod"}, true, kExitSuccess},
      {{"-p", kPassword + " later words", "a.cod"}, false, kExitSuccess},
      {{"-p", kPassword + std::string(120, 'k'), "a.cod"}, false, kExitUsage},
      {{"-p", kPassword, "missing.cod"}, false, kExitIoError},
      {{"--passwd=" + kPassword, "a.cod"}, false, kExitUsage},  // a mistyped option
  };
  const std::unique_ptr<TextEncoding> encoding = make_platform_encoding();
  for (const Case& c : cases) {
    cod::test_support::MemoryDisk disk;
    disk.files["a.cod"] = file;
    decoder::test_support::CapturedConsole console;
    if (c.from_stdin) console.stdin_line = kPassword;
    PlatformParts platform{
        .disk = disk, .encoding = *encoding, .console = console, .usable_cores = 4};
    freed_blocks = 0;
    blocks_with_secret = 0;
    searching.store(true, std::memory_order_release);
    const int code = run_decoder(c.args, platform);
    searching.store(false, std::memory_order_release);
    EXPECT_EQ(code, c.code) << c.args[0] << console.err_text;
    EXPECT_GT(freed_blocks.load(), 0u) << c.args[0];
    EXPECT_EQ(blocks_with_secret.load(), 0u) << c.args[0];
  }
}

}  // namespace
}  // namespace cod::decoder
