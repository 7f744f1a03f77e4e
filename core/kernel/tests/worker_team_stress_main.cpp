// The thread team's cases as a program of their own, for the Windows build
// that runs under Wine (it has no GoogleTest): exit 0 when every case passes,
// 1 with the failure on standard error, and an abort with a message when one
// hangs. Each case's name and time go to standard output as it ends.
#include <chrono>
#include <cstdio>

#include "core/kernel/tests/worker_team_cases.h"

int main() {
  using namespace cod::team_cases;
  // Far fewer rounds than the host test: a wake-up costs far more under Wine,
  // and a machine of two cores runs the sixteen members by turns. Some 10,000
  // hand-offs still; the lost wake-up came within the first hundred.
  Scale scale;
  scale.hand_off_jobs = 10;
  scale.jobs = 500;
  scale.sync_rounds = 500;
  scale.teams_destroyed = 50;
  for (unsigned members : kTeamSizes) {
    for (const Case& team_case : kCases) {
      const auto start = std::chrono::steady_clock::now();
      if (const std::string failure = team_case.run(members, scale); !failure.empty()) {
        std::fprintf(stderr, "worker team: %s\n", failure.c_str());
        return 1;
      }
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      std::printf("%s with %u members: passed in %.2f s\n", team_case.name, members, took.count());
      std::fflush(stdout);
    }
  }
  std::printf("worker team: every case passed\n");
  return 0;
}
