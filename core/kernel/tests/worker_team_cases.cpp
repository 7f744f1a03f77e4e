#include "core/kernel/tests/worker_team_cases.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/kernel/worker_team.h"

namespace cod::team_cases {
namespace {

using Clock = std::chrono::steady_clock;

// A busy pause: the team's waiters spin for some tens of microseconds before
// they sleep, so pauses from none to a few hundred microseconds land the
// hand-offs on both sides of that edge.
void pause_for(std::chrono::microseconds length) {
  const auto end = Clock::now() + length;
  while (Clock::now() < end) {
  }
}

struct Random {
  uint64_t state;
  explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return uint32_t(state >> 16);
  }
  // No pause three times in four, else up to `most` microseconds.
  void maybe_pause(unsigned most) {
    const uint32_t r = next();
    if (r % 4 == 0) pause_for(std::chrono::microseconds(r / 4 % (most + 1)));
  }
};

// The first failure seen by any member.
class Failure {
 public:
  void set(const std::string& what) {
    std::lock_guard lock(mutex_);
    if (!what_.empty()) return;
    what_ = what;
    // Said at once: the members left waiting for the one that gave up may
    // hang, and the watchdog then ends the process.
    std::fprintf(stderr, "worker team: %s\n", what.c_str());
  }
  std::string get() {
    std::lock_guard lock(mutex_);
    return what_;
  }

 private:
  std::mutex mutex_;
  std::string what_;
};

std::string with_size(const char* name, unsigned members) {
  return std::string(name) + " with " + std::to_string(members) + " members";
}

}  // namespace

Watchdog::Watchdog(std::string what, std::chrono::seconds limit) {
  thread_ = std::thread([this, what = std::move(what), limit] {
    std::unique_lock lock(mutex_);
    if (!dismissed_.wait_for(lock, limit, [&] { return done_; })) {
      std::fprintf(stderr, "worker team: %s did not end within %d s: hung\n", what.c_str(),
                   int(limit.count()));
      std::fflush(stderr);
      std::abort();
    }
  });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  dismissed_.notify_all();
  thread_.join();
}

std::string hand_off_chains(unsigned members, const Scale& scale) {
  const std::string name = with_size("hand-off chains", members);
  Watchdog watchdog(name, scale.limit);
  WorkerTeam team(members);
  if (team.members() != members) return name + ": the team has " + std::to_string(team.members());
  const auto words = std::make_unique<std::atomic<uint32_t>[]>(members);
  Failure failure;
  const uint32_t per_job = uint32_t(scale.hand_offs_per_job) * members;
  for (int job_number = 0; job_number < scale.hand_off_jobs; ++job_number) {
    const uint32_t base = uint32_t(job_number) * per_job;
    // Token k (from base + 1) is posted by member (k - 1) % members, once it
    // has seen token k - 1 from the member before it.
    auto job = [&](unsigned member) {
      Random random(base + member);
      const std::atomic<uint32_t>& before = words[(member + members - 1) % members];
      for (uint32_t k = base + 1 + member; k <= base + per_job; k += members) {
        if (k > base + 1) {
          const uint32_t seen = team.wait_until(before, [k](uint32_t v) { return v >= k - 1; });
          if (seen != k - 1) {
            failure.set(name + ": member " + std::to_string(member) + " waited for token " +
                        std::to_string(k - 1) + " and saw " + std::to_string(seen));
            return;
          }
        }
        random.maybe_pause(100);
        team.post(words[member], k);
      }
    };
    team.run(job, members);
    if (const std::string what = failure.get(); !what.empty()) return what;
    if (words[(per_job - 1) % members].load() != base + per_job) {
      return name + ": job " + std::to_string(job_number) + " ended before its last token";
    }
  }
  return {};
}

std::string back_to_back_jobs(unsigned members, const Scale& scale) {
  const std::string name = with_size("back-to-back jobs", members);
  Watchdog watchdog(name, scale.limit);
  WorkerTeam team(members);
  std::vector<int> ran(members);  // written by each member, read after run()
  Random random(members);
  for (int job_number = 0; job_number < scale.jobs; ++job_number) {
    const unsigned active = 1 + random.next() % members;
    std::fill(ran.begin(), ran.end(), 0);
    auto job = [&](unsigned member) {
      ++ran[member];
      if (member % 2 == 1) pause_for(std::chrono::microseconds(job_number % 7 * 10));
    };
    team.run(job, active);
    for (unsigned m = 0; m < members; ++m) {
      if (ran[m] != (m < active ? 1 : 0)) {
        return name + ": job " + std::to_string(job_number) + " on " + std::to_string(active) +
               " ran member " + std::to_string(m) + " " + std::to_string(ran[m]) + " times";
      }
    }
    // Now and then long enough between jobs that the others sleep.
    if (job_number % 16 == 15) pause_for(std::chrono::microseconds(300));
  }
  return {};
}

std::string sync_rounds(unsigned members, const Scale& scale) {
  const std::string name = with_size("sync() rounds", members);
  Watchdog watchdog(name, scale.limit);
  WorkerTeam team(members);
  std::vector<int> slots(members);  // plain memory: sync() makes it seen
  Failure failure;
  auto job = [&](unsigned member) {
    Random random(member + 7);
    for (int round = 1; round <= scale.sync_rounds; ++round) {
      slots[member] = round;
      if (member == unsigned(round) % members) random.maybe_pause(150);
      team.sync();
      for (unsigned m = 0; m < members; ++m) {
        if (slots[m] != round) {
          failure.set(name + ": round " + std::to_string(round) + ", member " +
                      std::to_string(member) + " saw " + std::to_string(slots[m]) +
                      " from member " + std::to_string(m));
        }
      }
      team.sync();  // nobody writes the next round before all have read
    }
  };
  team.run(job, members);
  return failure.get();
}

std::string destruction(unsigned members, const Scale& scale) {
  const std::string name = with_size("destruction", members);
  Watchdog watchdog(name, scale.limit);
  for (int i = 0; i < scale.teams_destroyed; ++i) {
    WorkerTeam team(members);
    int count = 0;
    std::mutex mutex;
    auto job = [&](unsigned) {
      std::lock_guard lock(mutex);
      ++count;
    };
    switch (i % 3) {
      case 0:  // members still starting
        break;
      case 1:  // members spinning after their job
        team.run(job, members);
        break;
      case 2:  // members asleep
        team.run(job, members);
        pause_for(std::chrono::microseconds(1000));
        break;
    }
    if (count != (i % 3 == 0 ? 0 : int(members))) return name + ": a job missed members";
  }
  return {};
}

}  // namespace cod::team_cases
