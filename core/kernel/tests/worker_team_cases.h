// The thread team's cases, shared by its GoogleTest test and by the small
// program that the Windows build runs under Wine (no GoogleTest there). Each
// case returns what went wrong, or nothing; a hang ends the process through
// the watchdog, with a message saying which case hung.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace cod::team_cases {

// Aborts the process with a message when it is not dismissed (destroyed)
// before its deadline: the case that holds it has hung.
class Watchdog {
 public:
  Watchdog(std::string what, std::chrono::seconds limit);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable dismissed_;
  bool done_ = false;
  std::thread thread_;
};

// How hard each case works: the host test runs more rounds than Wine.
struct Scale {
  int hand_off_jobs = 100;     // of one chain of hand-offs round the team each
  int hand_offs_per_job = 32;  // hand-offs by each member in each job
  int jobs = 2000;             // back-to-back jobs of changing sizes
  int sync_rounds = 2000;
  int teams_destroyed = 300;
  std::chrono::seconds limit{120};  // for each case
};

// A token passed round every member, member to member through post() and
// wait_until(), with pauses of random length on the way so that the waiters
// sometimes spin and sometimes sleep when the token comes.
std::string hand_off_chains(unsigned members, const Scale& scale);
// Jobs one after the other, each on a different number of members, some after
// a pause long enough that the others have gone to sleep: every job runs on
// exactly its members, once each.
std::string back_to_back_jobs(unsigned members, const Scale& scale);
// Members meet at sync() over and over; what each wrote before is seen by all.
std::string sync_rounds(unsigned members, const Scale& scale);
// Teams destroyed at once, after a job, and after their members went to sleep.
std::string destruction(unsigned members, const Scale& scale);

struct Case {
  const char* name;
  std::string (*run)(unsigned members, const Scale& scale);
};
inline constexpr Case kCases[] = {{"hand-off chains", hand_off_chains},
                                  {"back-to-back jobs", back_to_back_jobs},
                                  {"sync() rounds", sync_rounds},
                                  {"destruction", destruction}};
// Beyond the cores of most machines at the end, so that members must sleep.
inline constexpr unsigned kTeamSizes[] = {2, 3, 5, 8, 16};

}  // namespace cod::team_cases
