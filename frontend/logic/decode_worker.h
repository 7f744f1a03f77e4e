// A decode on a worker thread of its own while the calling thread keeps the
// window's messages flowing. The thread is started before anything of the
// window changes: a system that cannot start one leaves the window as it
// was and gets an outcome that says so, never an exception.
#pragma once

#include <functional>
#include <thread>

#include "frontend/logic/front_end_system.h"

namespace kvnopen {

// Starts `work` on a new thread, or throws std::system_error. Tests put a
// start that fails in its place.
using ThreadStart = std::function<std::thread(std::function<void()> work)>;
std::thread StartThread(std::function<void()> work);

struct WorkerCalls {
  ThreadStart start = StartThread;
  // On this thread once the worker runs; returns once `ended` was called
  // (or earlier, when the run is to stop: the worker is then waited for).
  std::function<void()> meanwhile;
  // On the worker, as its last step.
  std::function<void()> ended;
};

// The outcome of `job`, run with `observer` on a worker thread. What the job
// throws ends up in the outcome: the core words its own failures there, so
// only memory running out gets this far.
cod::DecodeOutcome RunOnWorker(const DecodeJob& job, cod::DecodeObserver& observer,
                               const WorkerCalls& calls);

}  // namespace kvnopen
