#include "core/kernel/worker_team.h"

#include <stdexcept>
#include <system_error>

namespace cod {
namespace {

// Some tens of microseconds of polling before a member sleeps: longer than a
// plane of a chunk takes, far shorter than the scheduler's time slice, so a
// member whose partner was descheduled soon gives its core back.
constexpr int kSpins = 1 << 11;

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ volatile("yield");
#endif
}

}  // namespace

// Waits until `word` no longer holds `seen`. A sleeper counts itself and
// looks at the word again under the mutex; a waker changes the word, then
// reads the count (all sequentially consistent). So either the sleeper sees
// the change, or the waker sees the sleeper and takes the mutex, which it can
// only get once the sleeper is inside the wait, before it notifies.
// The waker changes the word by a read-modify-write, never a plain store:
// qemu-user on an x86 host lets an ARM store-release pass the load-acquire
// after it, so that the waker could miss a sleeper that missed the change;
// the machine code for x86 is the same either way.
void WorkerTeam::wait_for_change(const std::atomic<uint32_t>& word, uint32_t seen, Sleep& sleep) {
  for (int spin = 0; spin < kSpins; ++spin) {
    if (word.load(std::memory_order_acquire) != seen) return;
    relax();
  }
  std::unique_lock lock(sleep_mutex_);
  sleep.sleepers.fetch_add(1);
  sleep.woken.wait(lock, [&] { return word.load() != seen; });
  sleep.sleepers.fetch_sub(1);
}

void WorkerTeam::wake(Sleep& sleep) {
  if (sleep.sleepers.load() == 0) return;
  { std::lock_guard lock(sleep_mutex_); }
  sleep.woken.notify_all();
}

void WorkerTeam::advance(std::atomic<uint32_t>& word) {
  word.fetch_add(1);
  wake(in_job_);
}

void WorkerTeam::post(std::atomic<uint32_t>& word, uint32_t value) {
  word.exchange(value);
  wake(in_job_);
}

WorkerTeam::WorkerTeam(unsigned members) {
  if (members == 0 || members > kActiveMask) throw std::invalid_argument("team size out of range");
  threads_.reserve(members - 1);
  for (unsigned member = 1; member < members; ++member) {
    try {
      threads_.emplace_back([this, member] { serve(member); });
    } catch (const std::system_error&) {
      break;  // the system gives no more: the team is those that started
    }
  }
  members_ = unsigned(threads_.size()) + 1;
}

WorkerTeam::~WorkerTeam() {
  stopping_ = true;
  job_word_.exchange(next_job_word(0));
  wake(between_jobs_);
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
  wait_for_change(sync_round_, round, in_job_);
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
  job_word_.exchange(next_job_word(active));
  wake(between_jobs_);
  job(context, 0);
  sync();
}

void WorkerTeam::serve(unsigned member) {
  uint32_t seen = 0;
  for (;;) {
    wait_for_change(job_word_, seen, between_jobs_);
    seen = job_word_.load(std::memory_order_acquire);
    if (stopping_) return;
    if (member >= (seen & kActiveMask)) continue;
    job_(context_, member);
    sync();
  }
}

}  // namespace cod
