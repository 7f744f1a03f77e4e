// A fixed team of threads that run one job together, for work cut into as
// many shares as there are members. The caller is member 0; the others wait
// between jobs, spinning a little before they sleep so that jobs that follow
// each other closely do not pay for a wake-up. Inside a job the members meet
// at sync(), or hand values to one another through post() and wait_until(),
// which spin the same way: the planes of a chunk take a few microseconds, far
// less than a sleep and a wake-up.
//
// A member that sleeps does so on the team's mutex and a condition variable,
// never on std::atomic::wait: mingw-w64's form of that wait checks the word,
// then waits without the lock that its notify takes, so a wake-up between the
// two is lost and the team hangs for ever.
//
// When the system refuses a thread, the team keeps those that started:
// members() may be fewer than asked for, down to the calling thread alone.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace cod {

class WorkerTeam {
 public:
  // 1 <= members < 2048; member 0 is whoever calls run(). Starts as many of
  // the members - 1 threads as the system gives.
  explicit WorkerTeam(unsigned members);
  ~WorkerTeam();
  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;

  unsigned members() const { return members_; }

  // Runs job(member) on members 0 to active - 1 (1 <= active <= members())
  // and returns when all of them have finished. The job must not throw.
  template <class Job>
  void run(Job& job, unsigned active) {
    run_job([](void* context, unsigned member) { (*static_cast<Job*>(context))(member); }, &job,
            active);
  }

  // Inside a job: returns once every member running it has called it; what
  // each wrote before is then seen by all.
  void sync();

  // Inside a job: stores `value` in `word` and wakes whoever waits on it.
  void post(std::atomic<uint32_t>& word, uint32_t value);

  // Inside a job: returns the first value of `word` that `done` accepts, as
  // posted by another member.
  template <class Done>
  uint32_t wait_until(const std::atomic<uint32_t>& word, Done done) {
    uint32_t value = word.load(std::memory_order_acquire);
    while (!done(value)) {
      wait_for_change(word, value, in_job_);
      value = word.load(std::memory_order_acquire);
    }
    return value;
  }

 private:
  using JobFunction = void (*)(void* context, unsigned member);
  void run_job(JobFunction job, void* context, unsigned active);
  void serve(unsigned member);
  // Where members sleep: between jobs on the job word, inside one on the
  // others, so that a hand-off never wakes a member that is left out of the
  // job in hand.
  struct Sleep {
    std::condition_variable woken;
    std::atomic<uint32_t> sleepers{0};
  };
  void wait_for_change(const std::atomic<uint32_t>& word, uint32_t seen, Sleep& sleep);
  void wake(Sleep& sleep);
  void advance(std::atomic<uint32_t>& word);
  uint32_t next_job_word(unsigned active) const;

  unsigned members_ = 1;  // started
  std::atomic<uint32_t> arrived_{0};
  std::atomic<uint32_t> sync_round_{0};
  // The job in hand: a round number that every new job moves on, and in its
  // low bits how many members run it. One load gives both, so that a member
  // left out of one job never reads the next job's count as its own.
  std::atomic<uint32_t> job_word_{0};
  static constexpr unsigned kActiveBits = 11;
  static constexpr uint32_t kActiveMask = (1u << kActiveBits) - 1;
  std::mutex sleep_mutex_;
  Sleep between_jobs_, in_job_;
  unsigned active_ = 0;  // of the job in hand, for sync()
  JobFunction job_ = nullptr;
  void* context_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

}  // namespace cod
