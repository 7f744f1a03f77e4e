#include "worker_team.h"

namespace cod {
namespace {

// Some tens of microseconds of polling before a member sleeps: longer than a
// plane of a chunk takes, far shorter than the scheduler's time slice, so a
// member whose partner was descheduled soon gives its core back.
constexpr int kSpins = 1 << 11;

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

// Waits until `word` no longer holds `seen`. The sleeper count is raised
// before the last look at the word, and advance() and post() read it after the
// change (both sequentially consistent), so a change is never missed.
void WorkerTeam::wait_for_change(const std::atomic<uint32_t>& word, uint32_t seen) {
  for (int spin = 0; spin < kSpins; ++spin) {
    if (word.load(std::memory_order_acquire) != seen) return;
    relax();
  }
  sleepers_.fetch_add(1);
  while (word.load() == seen) word.wait(seen);
  sleepers_.fetch_sub(1);
}

void WorkerTeam::advance(std::atomic<uint32_t>& word) {
  word.fetch_add(1);
  if (sleepers_.load() > 0) word.notify_all();
}

void WorkerTeam::post(std::atomic<uint32_t>& word, uint32_t value) {
  word.store(value);
  if (sleepers_.load() > 0) word.notify_all();
}

WorkerTeam::WorkerTeam(unsigned members) : members_(members) {
  threads_.reserve(members - 1);
  for (unsigned member = 1; member < members; ++member) {
    threads_.emplace_back([this, member] { serve(member); });
  }
}

WorkerTeam::~WorkerTeam() {
  stopping_ = true;
  advance(job_round_);
  for (std::thread& thread : threads_) thread.join();
}

void WorkerTeam::sync() {
  const uint32_t round = sync_round_.load(std::memory_order_acquire);
  // The last to arrive has acquired everyone's writes through the count and
  // releases them with the new round.
  if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == active_) {
    arrived_.store(0, std::memory_order_relaxed);
    advance(sync_round_);
    return;
  }
  wait_for_change(sync_round_, round);
}

void WorkerTeam::run_job(JobFunction job, void* context, unsigned active) {
  job_ = job;
  context_ = context;
  active_ = active;
  advance(job_round_);
  job(context, 0);
  sync();
}

void WorkerTeam::serve(unsigned member) {
  uint32_t seen = 0;
  for (;;) {
    wait_for_change(job_round_, seen);
    seen = job_round_.load(std::memory_order_acquire);
    if (stopping_) return;
    if (member >= active_) continue;
    job_(context_, member);
    sync();
  }
}

}  // namespace cod
