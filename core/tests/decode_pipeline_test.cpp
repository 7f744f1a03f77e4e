// The read, decipher and write stages on their threads: every byte once and
// in order whatever the payload's length against the blocks and the ring, the
// first failure of any stage thrown once with the other stages stopped, and
// cancellation between blocks.
#include "core/decode_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>

#include "core/decode_cipher_file.h"
#include "core/platform/platform.h"
#include "core/tests/fake_stub.h"
#include "core/tests/memory_disk.h"
#include "tests/tools/cipher_file_builder.h"

namespace cod {
namespace {

using fixture::Bytes;

constexpr size_t kBlock = kStreamBlockSize;

// A cipher file with a payload of `size` bytes, and the payload itself.
struct Payload {
  Bytes file;
  Bytes bytes;
};

Payload payload_of(size_t size) {
  Bytes data(size);
  for (size_t i = 0; i < size; ++i) data[i] = uint8_t(i * 7 + i / 251);
  Payload p;
  p.file = fixture::build_cipher_file(test_support::fake_stub(), {"P", {'p', 'w'}, data, {}});
  p.bytes.assign(p.file.end() - ptrdiff_t(size), p.file.end());
  return p;
}

// Reads from memory; fails once `fail_after` bytes have been handed out.
class CountingInput : public InputFile {
 public:
  CountingInput(const Bytes& bytes, std::optional<size_t> fail_after, std::atomic<size_t>& read)
      : bytes_(bytes), fail_after_(fail_after), read_(read) {}
  uint64_t size() override { return bytes_.size(); }
  FileIdentity identity() override { return {}; }
  size_t read(std::span<uint8_t> into) override {
    if (fail_after_ && read_ >= *fail_after_) throw DiskError("read failed");
    const size_t n = std::min(into.size(), bytes_.size() - read_);
    std::memcpy(into.data(), bytes_.data() + read_, n);
    read_ += n;
    return n;
  }

 private:
  const Bytes& bytes_;
  std::optional<size_t> fail_after_;
  std::atomic<size_t>& read_;
};

class CollectingOutput : public OutputFile {
 public:
  explicit CollectingOutput(std::optional<size_t> fail_after = {}) : fail_after_(fail_after) {}
  void write(std::span<const uint8_t> bytes) override {
    if (before_write) before_write(writes);
    if (fail_after_ && written.size() + bytes.size() > *fail_after_) {
      throw DiskError("cannot write: No space left on device");
    }
    written.insert(written.end(), bytes.begin(), bytes.end());
    ++writes;
  }
  void flush() override {}
  std::optional<FileIdentity> identity() override { return std::nullopt; }
  Bytes written;
  size_t writes = 0;
  // Called with the number of earlier writes as each write starts.
  std::function<void(size_t)> before_write;

 private:
  std::optional<size_t> fail_after_;
};

class RecordingObserver : public DecodeObserver {
 public:
  explicit RecordingObserver(std::optional<int> cancel_after_asks = {})
      : cancel_after_(cancel_after_asks) {}
  void progressed(uint64_t done) override { reports.push_back(done); }
  bool cancelled() override { return cancel_after_ && asks++ >= *cancel_after_; }
  std::vector<uint64_t> reports;
  int asks = 0;

 private:
  std::optional<int> cancel_after_;
};

struct PipelineRun {
  Payload payload;
  std::optional<size_t> read_fails_after;
  std::atomic<size_t> read{0};
  std::vector<uint64_t> offsets;  // as the transform saw them

  PipelineResult operator()(OutputFile& out, DecodeObserver& observer) {
    CipherFileReader reader(std::make_unique<CountingInput>(payload.file, read_fails_after, read),
                            "in.cod");
    // Marks every byte with its offset, so that a byte out of place shows.
    const BlockTransform mark = [&](std::span<uint8_t> block, uint64_t at, bool) {
      offsets.push_back(at);
      for (size_t i = 0; i < block.size(); ++i) block[i] ^= uint8_t(at + i);
    };
    return run_pipeline(reader, out, mark, observer);
  }
  Bytes expected() const {
    Bytes marked = payload.bytes;
    for (size_t i = 0; i < marked.size(); ++i) marked[i] ^= uint8_t(i);
    return marked;
  }
};

TEST(DecodePipeline, PassesEveryByteOnceInOrder) {
  const size_t ring = kPipelineBlocks * kBlock;
  for (size_t size : {size_t(0), size_t(1), kBlock - 1, kBlock, kBlock + 1, ring, ring + 1,
                      3 * ring + kBlock / 2}) {
    SCOPED_TRACE(size);
    PipelineRun run{payload_of(size)};
    CollectingOutput out;
    RecordingObserver observer;
    const PipelineResult result = run(out, observer);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.bytes, size);
    EXPECT_EQ(out.written, run.expected());
    for (size_t i = 0; i < run.offsets.size(); ++i) EXPECT_EQ(run.offsets[i], i * kBlock);
    // Progress only grows, and ends at the whole payload.
    EXPECT_TRUE(std::is_sorted(observer.reports.begin(), observer.reports.end()));
    ASSERT_FALSE(observer.reports.empty());
    EXPECT_EQ(observer.reports.back(), size);
  }
}

// A stage that fails stops the others: the reader gets at most a ring ahead
// of the writer, and nothing is written after the failure.
TEST(DecodePipeline, AFailureOnAnyStageStopsTheOthersAndIsThrownOnce) {
  const size_t size = 12 * kBlock;
  {
    PipelineRun run{payload_of(size)};
    CollectingOutput out(3 * kBlock + 10);
    RecordingObserver observer;
    EXPECT_THROW(run(out, observer), DiskError);
    EXPECT_EQ(out.written.size(), 3 * kBlock);
    EXPECT_LE(run.read.load(), (3 + kPipelineBlocks + 1) * kBlock + 0x10000);
  }
  {
    PipelineRun run{payload_of(size)};
    run.read_fails_after = 5 * kBlock;
    CollectingOutput out;
    RecordingObserver observer;
    try {
      run(out, observer);
      ADD_FAILURE() << "no failure thrown";
    } catch (const DiskError& e) {
      EXPECT_STREQ(e.what(), "read failed");
    }
    // The five blocks read before the failure may all be written by then;
    // nothing after them ever is.
    EXPECT_EQ(out.written.size() % kBlock, 0u);
    EXPECT_LE(out.written.size(), 5 * kBlock);
  }
  {
    PipelineRun run{payload_of(size)};
    CollectingOutput out;
    RecordingObserver observer;
    CipherFileReader reader(
        std::make_unique<CountingInput>(run.payload.file, std::nullopt, run.read), "in.cod");
    const BlockTransform failing = [](std::span<uint8_t>, uint64_t at, bool) {
      if (at == 2 * kBlock) throw std::runtime_error("transform failed");
    };
    EXPECT_THROW(run_pipeline(reader, out, failing, observer), std::runtime_error);
    EXPECT_EQ(out.written.size() % kBlock, 0u);
    EXPECT_LE(out.written.size(), 2 * kBlock);
  }
}

// The middle stage hears that it holds the others up only when the writer
// keeps waiting for it, never while the writer is the slower. Each stage
// waits for the step of the other that makes it the slower one, so that the
// stages meet in the same order on any machine, however busy.
TEST(DecodePipeline, SaysWhenTheMiddleStageHoldsUpTheWriter) {
  constexpr size_t kBlocks = 12;
  for (const bool slow_writer : {false, true}) {
    SCOPED_TRACE(slow_writer ? "slow writer" : "slow middle stage");
    PipelineRun run{payload_of(kBlocks * kBlock)};
    CipherFileReader reader(
        std::make_unique<CountingInput>(run.payload.file, std::nullopt, run.read), "in.cod");
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> shared;  // as each block's transform was told, in order
    size_t writes_begun = 0;
    std::optional<uint64_t> waited_for;
    CollectingOutput out;
    // The slow writer, once it has begun a block, goes on only when the
    // middle stage has begun the block after the next one: the middle stage
    // finishes the next one while the writer is still busy.
    out.before_write = [&](size_t block) {
      if (!slow_writer) return;
      std::unique_lock lock(mutex);
      writes_begun = block + 1;
      changed.notify_all();
      changed.wait(lock, [&] { return shared.size() >= std::min(block + 3, kBlocks); });
    };
    const BlockTransform note = [&](std::span<uint8_t>, uint64_t at, bool share) {
      const size_t block = size_t(at / kBlock);
      std::unique_lock lock(mutex);
      shared.push_back(share);
      changed.notify_all();
      if (block == 0) return;
      if (slow_writer) {
        // It finishes a block only while the writer is busy with the one before.
        changed.wait(lock, [&] { return writes_begun >= block; });
      } else {
        // It hands a block over only once the writer has written the ones
        // before and waits for it.
        changed.wait(lock, [&] { return waited_for == block; });
      }
    };
    const WriterWaits writer_waits = [&](uint64_t next) {
      const std::lock_guard lock(mutex);
      waited_for = next;
      changed.notify_all();
    };
    RecordingObserver observer;
    run_pipeline(reader, out, note, observer, {}, writer_waits);
    ASSERT_EQ(shared.size(), kBlocks);
    // The first blocks never: the writer cannot have waited often enough.
    EXPECT_FALSE(shared[0] || shared[1] || shared[2]);
    const size_t later = size_t(std::count(shared.begin() + 4, shared.end(), true));
    EXPECT_EQ(later, slow_writer ? 0u : kBlocks - 4);
  }
}

TEST(DecodePipeline, StopsWhenCancelledBetweenBlocks) {
  PipelineRun run{payload_of(12 * kBlock)};
  CollectingOutput out;
  RecordingObserver observer(3);
  const PipelineResult result = run(out, observer);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(run.offsets.size(), 3u);
  EXPECT_LE(out.written.size(), 3 * kBlock);
}

// The user cancels once the data file's flush has begun.
class CancelAtFlush : public DecodeObserver {
 public:
  explicit CancelAtFlush(const test_support::MemoryDisk& disk) : disk_(disk) {}
  bool cancelled() override {
    return std::any_of(disk_.log.begin(), disk_.log.end(),
                       [](const std::string& e) { return e.starts_with("flush"); });
  }

 private:
  const test_support::MemoryDisk& disk_;
};

// Through the decode loop: a decode cancelled while it deciphers, or while
// the finished data file is flushed, leaves nothing behind and keeps an
// earlier data file.
TEST(DecodePipeline, CancelledDecodeLeavesNothingBehind) {
  for (const bool at_flush : {false, true}) {
    SCOPED_TRACE(at_flush ? "cancelled during the flush" : "cancelled while deciphering");
    test_support::MemoryDisk disk;
    disk.files["in.cod"] = payload_of(10 * kBlock).file;
    std::unique_ptr<TextEncoding> encoding = make_platform_encoding();
    RecordingObserver while_deciphering(2);
    CancelAtFlush during_flush(disk);
    DecodeObserver& observer = at_flush ? static_cast<DecodeObserver&>(during_flush)
                                        : static_cast<DecodeObserver&>(while_deciphering);
    const DecodeRequest request{.key = *make_stub_key("pw", *encoding).key,
                                .directory = {},
                                .output_file = std::nullopt,
                                .replace = true,
                                .written_before = {},
                                .threads = 3};
    disk.files["P.KVN"] = {'o', 'l', 'd'};
    const DecodeOutcome outcome = decode_cipher_file("in.cod", request, disk, *encoding, observer);
    EXPECT_EQ(outcome.status, DecodeStatus::kCancelled);
    EXPECT_EQ(outcome.target, "P.KVN");
    EXPECT_EQ(disk.files.size(), 2u);
    EXPECT_EQ(disk.files["P.KVN"], (Bytes{'o', 'l', 'd'}));
  }
}

}  // namespace
}  // namespace cod
