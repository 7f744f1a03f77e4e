// The thread team on its own: hand-off chains round every member, jobs one
// after the other on changing numbers of members, sync() rounds, and teams
// destroyed while their members start, spin or sleep. A hang fails through
// the cases' watchdog, which ends the test binary with a message. The same
// cases run in the Windows build under Wine (worker_team_stress_main.cpp).
#include "core/kernel/worker_team.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/kernel/tests/worker_team_cases.h"

namespace cod {
namespace {

using team_cases::Scale;

// Some 3,000 hand-offs per member for each team size, over 100,000 in all:
// the lost wake-up this guards against came within the first rounds, a rarer
// one needs many.
// Under ThreadSanitizer every access costs many times more: a tenth of it.
Scale host_scale() {
#ifdef COD_TEAM_CASES_SMALL
  return Scale{.hand_off_jobs = 10, .jobs = 200, .sync_rounds = 200, .teams_destroyed = 30};
#else
  return Scale{};
#endif
}

class WorkerTeamCases : public testing::TestWithParam<unsigned> {};

TEST_P(WorkerTeamCases, HandOffChainsThroughEveryMember) {
  EXPECT_EQ(team_cases::hand_off_chains(GetParam(), host_scale()), "");
}

TEST_P(WorkerTeamCases, BackToBackJobsOnChangingMembers) {
  EXPECT_EQ(team_cases::back_to_back_jobs(GetParam(), host_scale()), "");
}

TEST_P(WorkerTeamCases, SyncRoundsShowEveryWrite) {
  EXPECT_EQ(team_cases::sync_rounds(GetParam(), host_scale()), "");
}

TEST_P(WorkerTeamCases, DestroyedWhileMembersStartSpinOrSleep) {
  EXPECT_EQ(team_cases::destruction(GetParam(), host_scale()), "");
}

INSTANTIATE_TEST_SUITE_P(Members, WorkerTeamCases, testing::ValuesIn(team_cases::kTeamSizes),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(WorkerTeamTest, OneMemberRunsOnTheCaller) {
  WorkerTeam team(1);
  EXPECT_EQ(team.members(), 1u);
  int ran = 0;
  auto job = [&](unsigned member) { ran += int(member) + 1; };
  team.run(job, 1);
  team.sync();  // alone, it meets nobody
  EXPECT_EQ(ran, 1);
}

TEST(WorkerTeamTest, RefusesSizesOutOfRange) {
  EXPECT_THROW(WorkerTeam(0), std::invalid_argument);
  EXPECT_THROW(WorkerTeam(2048), std::invalid_argument);
}

}  // namespace
}  // namespace cod
