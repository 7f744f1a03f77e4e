#include "core/kernel/worker_team.h"

#include <stdexcept>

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
  if (members == 0 || members > kActiveMask) throw std::invalid_argument("team size out of range");
  threads_.reserve(members - 1);
  for (unsigned member = 1; member < members; ++member) {
    threads_.emplace_back([this, member] { serve(member); });
  }
}

WorkerTeam::~WorkerTeam() {
  stopping_ = true;
  post(job_word_, next_job_word(0));
  for (std::thread& thread : threads_) thread.join();
}

void WorkerTeam::sync() {
  const uint32_t round = sync_round_.load(std::memory_order_acquire);
  // Read before arriving: once everyone has, member 0 may set up the next job.
  const unsigned active = active_;
  // The last to arrive has acquired everyone's writes through the count and
  // releases them with the new round.
  if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == active) {
    arrived_.store(0, std::memory_order_relaxed);
    advance(sync_round_);
    return;
  }
  wait_for_change(sync_round_, round);
}

// Only member 0 posts jobs, so the word it read last is the word in hand.
uint32_t WorkerTeam::next_job_word(unsigned active) const {
  const uint32_t round = (job_word_.load(std::memory_order_relaxed) >> kActiveBits) + 1;
  return round << kActiveBits | active;
}

void WorkerTeam::run_job(JobFunction job, void* context, unsigned active) {
  job_ = job;
  context_ = context;
  active_ = active;
  post(job_word_, next_job_word(active));
  job(context, 0);
  sync();
}

void WorkerTeam::serve(unsigned member) {
  uint32_t seen = 0;
  for (;;) {
    wait_for_change(job_word_, seen);
    seen = job_word_.load(std::memory_order_acquire);
    if (stopping_) return;
    if (member >= (seen & kActiveMask)) continue;
    job_(context_, member);
    sync();
  }
}

}  // namespace cod
