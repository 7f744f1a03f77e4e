#include "core/decode_pipeline.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace cod {
namespace {

// The blocks and how far each stage has got, in blocks since the start:
// written <= transformed <= read <= written + kPipelineBlocks.
class Ring {
 public:
  Ring() : blocks_(kPipelineBlocks, std::vector<uint8_t>(kStreamBlockSize)) {}

  void read_all(CipherFileReader& reader) {
    run_stage([&] {
      for (;;) {
        std::unique_lock lock(mutex_);
        slot_free_.wait(lock, [&] { return stopping_ || read_ - written_ < kPipelineBlocks; });
        if (stopping_) return;
        std::vector<uint8_t>& block = blocks_[read_ % kPipelineBlocks];
        lock.unlock();
        const size_t got = reader.read_payload(block);
        lock.lock();
        sizes_[read_ % kPipelineBlocks] = got;
        if (got > 0) ++read_;
        // Asked until it has nothing more: the reader checks at the end that
        // the file has not changed size.
        input_ended_ = got == 0;
        block_read_.notify_one();
        if (input_ended_) return;
      }
    });
  }

  void write_all(OutputFile& out, const WriterWaits& writer_waits) {
    run_stage([&] {
      for (;;) {
        std::unique_lock lock(mutex_);
        writer_waiting_ = true;
        if (writer_waits && written_ == transformed_ && !transform_ended_) writer_waits(written_);
        block_transformed_.wait(
            lock, [&] { return stopping_ || written_ < transformed_ || transform_ended_; });
        writer_waiting_ = false;
        if (stopping_ || written_ == transformed_) return;
        const size_t slot = written_ % kPipelineBlocks;
        lock.unlock();
        out.write(std::span(blocks_[slot]).first(sizes_[slot]));
        lock.lock();
        ++written_;
        written_bytes_ += sizes_[slot];
        slot_free_.notify_one();
      }
    });
  }

  // The calling thread's stage. Returns false when cancelled.
  bool transform_all(const BlockTransform& transform, DecodeObserver& observer) {
    uint64_t at = 0;
    for (;;) {
      uint64_t written;
      {
        std::lock_guard lock(mutex_);
        written = written_bytes_;
      }
      if (written > 0) observer.progressed(written);
      if (observer.cancelled()) return false;
      std::unique_lock lock(mutex_);
      block_read_.wait(lock, [&] { return stopping_ || transformed_ < read_ || input_ended_; });
      if (stopping_ || transformed_ == read_) break;
      const size_t slot = transformed_ % kPipelineBlocks;
      // The writer sat waiting when each of the last few blocks came out of
      // this stage: once could be a moment's stall of the reader or of the
      // machine.
      const bool share = dry_blocks_ >= kDryBlocksToShare;
      lock.unlock();
      const std::span<uint8_t> block = std::span(blocks_[slot]).first(sizes_[slot]);
      transform(block, at, share);
      at += block.size();
      lock.lock();
      dry_blocks_ = writer_waiting_ ? dry_blocks_ + 1 : 0;
      ++transformed_;
      block_transformed_.notify_one();
    }
    std::lock_guard lock(mutex_);
    transform_ended_ = true;
    block_transformed_.notify_one();
    return true;
  }

  // Tells the other stages to give up where they are.
  void stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    notify_every_stage();
  }

  void fail(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = error;
    stopping_ = true;
    notify_every_stage();
  }

  // Once every stage has stopped.
  void rethrow_failure() const {
    if (error_) std::rethrow_exception(error_);
  }
  uint64_t written_bytes() const { return written_bytes_; }

 private:
  template <class Stage>
  void run_stage(Stage stage) {
    try {
      stage();
    } catch (...) {
      fail(std::current_exception());
    }
  }
  void notify_every_stage() {
    slot_free_.notify_all();
    block_read_.notify_all();
    block_transformed_.notify_all();
  }

  std::vector<std::vector<uint8_t>> blocks_;
  size_t sizes_[kPipelineBlocks] = {};
  std::mutex mutex_;
  // One per stage that waits, each told only of what it waits for: a stage
  // woken for nothing costs the one that woke it a system call and another
  // core's wake-up, once a block.
  std::condition_variable slot_free_;          // the reader's
  std::condition_variable block_read_;         // the middle stage's
  std::condition_variable block_transformed_;  // the writer's
  uint64_t read_ = 0, transformed_ = 0, written_ = 0;
  uint64_t written_bytes_ = 0;
  bool input_ended_ = false;
  bool transform_ended_ = false;
  bool writer_waiting_ = false;  // for a block from the middle stage
  int dry_blocks_ = 0;           // that found it waiting, in a row
  static constexpr int kDryBlocksToShare = 3;
  bool stopping_ = false;
  std::exception_ptr error_;
};

// Stops and joins the reader and the writer on every way out of the calling
// thread's stage, an exception included.
class Stages {
 public:
  // The writer first: when the reader cannot start, nothing has been read and
  // the caller can still do it all on its own thread.
  Stages(Ring& ring, CipherFileReader& reader, OutputFile& out, const WriterWaits& writer_waits)
      : ring_(ring) {
    try {
      writer_ = std::thread([&] { ring.write_all(out, writer_waits); });
      reader_ = std::thread([&] { ring.read_all(reader); });
    } catch (const std::system_error&) {
      stop_and_join();
      throw;
    }
  }
  ~Stages() { stop_and_join(); }
  // After a normal end: the writer finishes what is left.
  void join() {
    if (reader_.joinable()) reader_.join();
    if (writer_.joinable()) writer_.join();
  }
  void stop_and_join() {
    ring_.stop();
    join();
  }

 private:
  Ring& ring_;
  std::thread reader_, writer_;
};

}  // namespace

PipelineResult run_pipeline(CipherFileReader& reader, OutputFile& out,
                            const BlockTransform& transform, DecodeObserver& observer,
                            const BlocksHeld& blocks_held, const WriterWaits& writer_waits) {
  std::optional<Ring> held(std::in_place);
  Ring& ring = *held;
  if (blocks_held) blocks_held();
  std::optional<Stages> started;
  try {
    started.emplace(ring, reader, out, writer_waits);
  } catch (const std::system_error&) {
    // No thread for the reader or the writer: nothing else waits for the
    // middle stage, so more threads on it always pay. The ring goes first:
    // where memory is short, the one block of that loop needs its room.
    held.reset();
    return run_in_turn(reader, out, transform, observer, true);
  }
  Stages& stages = *started;
  if (!ring.transform_all(transform, observer)) {
    stages.stop_and_join();
    ring.rethrow_failure();
    return {true, 0};
  }
  stages.join();
  ring.rethrow_failure();
  observer.progressed(ring.written_bytes());
  // The deciphering can run ahead of the writer by the whole ring: a cancel
  // that came while the writer caught up still counts, as the data file has
  // no name yet.
  if (observer.cancelled()) return {true, 0};
  return {false, ring.written_bytes()};
}

}  // namespace cod
