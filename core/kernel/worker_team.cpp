#include "worker_team.h"

namespace cod {
namespace {

// About 10 to 50 microseconds of polling before a member sleeps.
constexpr int kSpins = 1 << 14;

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until `word` no longer holds `seen`.
void wait_for_change(const std::atomic<uint32_t>& word, uint32_t seen) {
  for (int spin = 0; spin < kSpins; ++spin) {
    if (word.load(std::memory_order_acquire) != seen) return;
    relax();
  }
  while (word.load(std::memory_order_acquire) == seen) word.wait(seen, std::memory_order_acquire);
}

}  // namespace

WorkerTeam::WorkerTeam(unsigned members) : members_(members) {
  threads_.reserve(members - 1);
  for (unsigned member = 1; member < members; ++member) {
    threads_.emplace_back([this, member] { serve(member); });
  }
}

WorkerTeam::~WorkerTeam() {
  stopping_ = true;
  job_round_.fetch_add(1, std::memory_order_release);
  job_round_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerTeam::sync() {
  const uint32_t round = sync_round_.load(std::memory_order_acquire);
  // The last to arrive has acquired everyone's writes through the count and
  // releases them with the new round.
  if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == members_) {
    arrived_.store(0, std::memory_order_relaxed);
    sync_round_.fetch_add(1, std::memory_order_release);
    sync_round_.notify_all();
    return;
  }
  wait_for_change(sync_round_, round);
}

void WorkerTeam::run_job(JobFunction job, void* context) {
  job_ = job;
  context_ = context;
  job_round_.fetch_add(1, std::memory_order_release);
  job_round_.notify_all();
  job(context, 0);
  sync();
}

void WorkerTeam::serve(unsigned member) {
  uint32_t seen = 0;
  for (;;) {
    wait_for_change(job_round_, seen);
    seen = job_round_.load(std::memory_order_acquire);
    if (stopping_) return;
    job_(context_, member);
    sync();
  }
}

}  // namespace cod
