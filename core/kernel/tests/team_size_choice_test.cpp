// The choice of how many members a call is shared among, fed the times a
// machine would give: it climbs while more members are faster, stays on the
// calling thread when they are slower and tries them again ever more rarely,
// and steps down when the machine turns busy under it.
#include "core/kernel/team_size_choice.h"

#include <gtest/gtest.h>

#include <functional>

namespace cod {
namespace {

constexpr size_t kBlock = 1 << 20;

// Runs `calls` calls of one block, each taking what `cost(members)` says (in
// nanoseconds per byte); returns how many calls ran on more than one member.
int run(TeamSizeChoice& choice, int calls, const std::function<double(unsigned)>& cost,
        unsigned most = 8) {
  int shared = 0;
  for (int i = 0; i < calls; ++i) {
    const unsigned members = choice.members(most);
    EXPECT_GE(members, 1u);
    EXPECT_LE(members, most);
    shared += members > 1;
    choice.took(members, kBlock, std::chrono::nanoseconds(int64_t(cost(members) * kBlock)));
  }
  return shared;
}

TEST(TeamSizeChoiceTest, ClimbsWhileMoreMembersAreFaster) {
  TeamSizeChoice choice(15);
  run(choice, 10, [](unsigned m) { return 1.0 / m; });
  EXPECT_EQ(choice.members(8), 8u);
  // The whole team once a call has the chunks for it.
  run(
      choice, 10, [](unsigned m) { return 1.0 / m; }, 15);
  EXPECT_EQ(choice.members(15), 15u);
}

TEST(TeamSizeChoiceTest, StaysAloneWhenMembersAreSlowerAndTriesThemRarely) {
  TeamSizeChoice choice(15);
  // Ten times slower with any helper, as when every core is busy.
  const int shared = run(choice, 1000, [](unsigned m) { return m == 1 ? 1.0 : 10.0; });
  EXPECT_LE(shared, 12) << "tries of a losing team";
  EXPECT_GE(shared, 3) << "it must still look now and then";
}

TEST(TeamSizeChoiceTest, StepsDownWhenTheMachineTurnsBusy) {
  TeamSizeChoice choice(8);
  run(choice, 20, [](unsigned m) { return 1.0 / m; });
  ASSERT_EQ(choice.members(8), 8u);
  const int shared = run(choice, 200, [](unsigned m) { return m == 1 ? 1.0 : 5.0 * m; });
  EXPECT_LE(shared, 15);
  EXPECT_EQ(choice.members(1), 1u);
}

TEST(TeamSizeChoiceTest, SmallCallsAreNotMeasured) {
  TeamSizeChoice choice(4);
  for (int i = 0; i < 100; ++i) choice.took(choice.members(4), 4096, std::chrono::seconds(1));
  // No figure yet: it stays on the calling thread.
  EXPECT_EQ(choice.members(4), 1u);
}

}  // namespace
}  // namespace cod
