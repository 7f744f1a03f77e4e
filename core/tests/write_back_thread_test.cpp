// The write-back thread over an in-line write-back that records what it is
// handed, takes its time, and fails the call it is told to.
#include "core/platform/write_back_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace cod {
namespace {

constexpr uint64_t kMiB = 1 << 20;

struct Record {
  std::atomic<uint64_t> writer_got{0};  // bytes whose wrote() has returned
  uint64_t handed_on = 0;               // bytes the in-line one was told of
  uint64_t most_ahead = 0;              // writer_got - handed_on, at most
  bool finished = false;
};

class SlowInLine : public WriteBack {
 public:
  // Fails the call that brings its total to `failing_at` or past it.
  SlowInLine(Record& record, uint64_t failing_at) : record_(record), failing_at_(failing_at) {}
  int wrote(uint64_t bytes) override {
    // A stretch handed to a disk that takes its time.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const uint64_t got = record_.writer_got;
    if (got > record_.handed_on) {
      record_.most_ahead = std::max(record_.most_ahead, got - record_.handed_on);
    }
    record_.handed_on += bytes;
    return record_.handed_on >= failing_at_ ? EIO : 0;
  }
  int finish() override {
    record_.finished = true;
    return 0;
  }

 private:
  Record& record_;
  uint64_t failing_at_;
};

TEST(WriteBackThread, HandsOnEveryByteAndKeepsTheWriterCloseBehind) {
  constexpr uint64_t kBlocks = 64;
  Record record;
  {
    WriteBackThread write_back(std::make_unique<SlowInLine>(record, UINT64_MAX));
    for (uint64_t i = 0; i < kBlocks; ++i) {
      ASSERT_EQ(write_back.wrote(kMiB), 0);
      record.writer_got += kMiB;
    }
    EXPECT_EQ(write_back.finish(), 0);
    // Every byte, the ones still with the thread at the end too.
    EXPECT_EQ(record.handed_on, kBlocks * kMiB);
    EXPECT_TRUE(record.finished);
  }
  // The writer had written at most kAhead beyond what was handed on, and a
  // block more while it was told.
  EXPECT_LE(record.most_ahead, WriteBackThread::kAhead + kMiB);
  EXPECT_GT(record.most_ahead, 0u) << "the writer never ran ahead: nothing shown";
}

// A write-back that fails makes a later write fail, or the last step before
// the final flush: the error is never lost, wherever it falls.
TEST(WriteBackThread, AFailureComesBackFromTheNextCallOrFromTheFinish) {
  constexpr uint64_t kBlocks = 32;
  struct Case {
    const char* name;
    uint64_t failing_at;
  } cases[] = {
      {"the first stretch", 1},
      {"a stretch on the way", 12 * kMiB},
      {"the last bytes", kBlocks * kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record record;
    WriteBackThread write_back(std::make_unique<SlowInLine>(record, c.failing_at));
    int error = 0;
    for (uint64_t i = 0; i < kBlocks && error == 0; ++i) {
      error = write_back.wrote(kMiB);
      record.writer_got += kMiB;
    }
    if (error == 0) error = write_back.finish();
    EXPECT_EQ(error, EIO);
    EXPECT_GE(record.handed_on, c.failing_at);
  }
}

// A file system that refuses write-back (FUSE): once the in-line one is off,
// the writer hands nothing more on, whether the refusal came on the writer
// (the first piece) or on the thread (a first write longer than a piece).
TEST(WriteBackThread, HandsNothingMoreOnOnceWriteBackIsOff) {
  class Refusing : public WriteBack {
   public:
    explicit Refusing(std::atomic<int>& calls) : calls_(calls) {}
    int wrote(uint64_t) override {
      ++calls_;
      off_ = true;
      return 0;
    }
    bool off() const override { return off_; }

   private:
    std::atomic<int>& calls_;
    bool off_ = false;
  };
  for (const uint64_t block : {kMiB / 4, 4 * kMiB}) {
    SCOPED_TRACE(std::to_string(block) + "-byte writes");
    std::atomic<int> calls{0};
    WriteBackThread write_back(std::make_unique<Refusing>(calls));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(write_back.wrote(block), 0);
    EXPECT_EQ(write_back.finish(), 0);
    EXPECT_EQ(calls.load(), 1) << "the refused call only";
  }
}

}  // namespace
}  // namespace cod
