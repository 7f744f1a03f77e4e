#include "frontend/logic/decode_worker.h"

#include <exception>
#include <system_error>

#include "core/translation.h"

namespace kvnopen {
namespace {

// Windows' ERROR_NOT_ENOUGH_MEMORY: what the system lacks when it starts no
// thread, and the number whose text the window shows.
constexpr uint32_t kNotEnoughMemory = 8;

cod::DecodeOutcome NotEnoughMemory(const std::string& detail) {
  cod::DecodeOutcome outcome;
  outcome.status = cod::DecodeStatus::kDiskError;
  outcome.system_error = kNotEnoughMemory;
  outcome.detail = detail;
  return outcome;
}

}  // namespace

std::thread StartThread(std::function<void()> work) {
  return std::thread(std::move(work));
}

cod::DecodeOutcome RunOnWorker(const DecodeJob& job, cod::DecodeObserver& observer,
                               const WorkerCalls& calls) {
  cod::DecodeOutcome outcome = NotEnoughMemory({});
  std::thread worker;
  try {
    worker = calls.start([&] {
      try {
        outcome = job(observer);
      } catch (const std::exception& error) {
        outcome.detail = error.what();
      }
      if (calls.ended) calls.ended();
    });
  } catch (const std::system_error& error) {
    return NotEnoughMemory(cod::fill(cod::tr("cannot start a thread: %1"), {error.what()}));
  }
  // The worker is waited for whatever happens meanwhile: a thread left
  // running would end the program.
  try {
    if (calls.meanwhile) calls.meanwhile();
  } catch (...) {
    worker.join();
    throw;
  }
  worker.join();
  return outcome;
}

}  // namespace kvnopen
